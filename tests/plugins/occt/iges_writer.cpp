// Writes IGES files with OpenCASCADE's writer, so that the reader's tests
// read files made by another program than their own fixtures:
//   KxIgesOcct FILE KIND [UNIT]
// KIND: "curves" (a line, a full circle, a quarter arc, a B-spline curve
// through five points), "box" (a solid box as trimmed surfaces), "spline
// face" (a B-spline surface patch); UNIT: the writer's unit name ("MM",
// "IN", ...), "MM" when not given. Exit 0 when the file was written.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: KxIgesOcct FILE KIND [UNIT]\n");
    return 2;
  }
  const std::string kind = argv[2];
  const char* unit = argc > 3 ? argv[3] : "MM";
  IGESControl_Controller::Init();
  IGESControl_Writer writer(unit, 0);
  if (kind == "curves") {
    writer.AddShape(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 5, 0)).Edge());
    const gp_Circ circle(gp_Ax2(gp_Pnt(5, 5, 0), gp_Dir(0, 0, 1)), 3.0);
    writer.AddShape(BRepBuilderAPI_MakeEdge(circle).Edge());
    writer.AddShape(BRepBuilderAPI_MakeEdge(circle, 0.0, M_PI / 2).Edge());
    TColgp_Array1OfPnt points(1, 5);
    for (int i = 1; i <= 5; ++i) points.SetValue(i, gp_Pnt(i, std::sin(i), 0.5 * i));
    writer.AddShape(BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(points).Curve()).Edge());
  } else if (kind == "box") {
    writer.AddShape(BRepPrimAPI_MakeBox(10.0, 20.0, 30.0).Shape());
  } else if (kind == "spline face") {
    TColgp_Array2OfPnt grid(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) grid.SetValue(i, j, gp_Pnt(i, j, 0.25 * ((i + j) % 3)));
    const Handle(Geom_BSplineSurface) surface = GeomAPI_PointsToBSplineSurface(grid).Surface();
    writer.AddShape(BRepBuilderAPI_MakeFace(surface, 1e-6).Face());
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  writer.ComputeModel();
  return writer.Write(argv[1]) ? 0 : 1;
}

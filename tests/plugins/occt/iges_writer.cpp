// Writes IGES files with OpenCASCADE's writer, so that the reader's tests
// read files made by another program than their own fixtures:
//   KxIgesOcct FILE KIND [UNIT [SAMPLES]]
// KIND: "curves" (a line, a full circle, a quarter arc, a B-spline curve
// through five points), "box" (a solid box as trimmed surfaces), "spline
// face" (a B-spline surface patch), "wireframe" (a line, a circle and an
// arc in a tilted plane, a tilted elliptical arc, a polynomial and a
// rational B-spline curve, a wire of three edges); UNIT: the writer's unit
// name ("MM", "IN", ...), "MM" when not given. With SAMPLES, each edge
// written is also evaluated by the library into that file: a line "E", 11
// lines "S x y z" at equal parameter steps, 2001 lines "D x y z" likewise.
// Exit 0 when the file was written.
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Elips.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: KxIgesOcct FILE KIND [UNIT]\n");
    return 2;
  }
  const std::string kind = argv[2];
  const char* unit = argc > 3 ? argv[3] : "MM";
  IGESControl_Controller::Init();
  IGESControl_Writer writer(unit, 0);
  std::vector<TopoDS_Shape> shapes;
  if (kind == "wireframe") {
    shapes.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 5, 2)).Edge());
    const gp_Circ tilted(gp_Ax2(gp_Pnt(5, 5, 1), gp_Dir(0, 1, 1), gp_Dir(1, 0, 0)), 3.0);
    shapes.push_back(BRepBuilderAPI_MakeEdge(tilted).Edge());
    shapes.push_back(BRepBuilderAPI_MakeEdge(tilted, 0.3, 2.0).Edge());
    const gp_Elips ellipse(gp_Ax2(gp_Pnt(-4, 2, 0), gp_Dir(1, 0, 1), gp_Dir(0, 1, 0)), 4.0, 1.5);
    shapes.push_back(BRepBuilderAPI_MakeEdge(ellipse, 0.5, 4.0).Edge());
    TColgp_Array1OfPnt points(1, 6);
    for (int i = 1; i <= 6; ++i) points.SetValue(i, gp_Pnt(i, std::sin(i), 0.5 * i));
    shapes.push_back(BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(points).Curve()).Edge());
    // A rational quadratic: a quarter circle of radius 4 lifted in z.
    TColgp_Array1OfPnt poles(1, 3);
    poles.SetValue(1, gp_Pnt(4, 0, 1));
    poles.SetValue(2, gp_Pnt(4, 4, 1));
    poles.SetValue(3, gp_Pnt(0, 4, 1));
    TColStd_Array1OfReal weights(1, 3);
    weights.SetValue(1, 1.0);
    weights.SetValue(2, std::sqrt(0.5));
    weights.SetValue(3, 1.0);
    TColStd_Array1OfReal knots(1, 2);
    knots.SetValue(1, 0.0);
    knots.SetValue(2, 1.0);
    TColStd_Array1OfInteger mults(1, 2);
    mults.SetValue(1, 3);
    mults.SetValue(2, 3);
    Handle(Geom_BSplineCurve) rational = new Geom_BSplineCurve(poles, weights, knots, mults, 2);
    shapes.push_back(BRepBuilderAPI_MakeEdge(rational).Edge());
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(20, 0, 0), gp_Pnt(24, 0, 0)).Edge());
    const gp_Circ bend(gp_Ax2(gp_Pnt(24, 2, 0), gp_Dir(0, 0, 1), gp_Dir(0, -1, 0)), 2.0);
    wire.Add(BRepBuilderAPI_MakeEdge(bend, 0.0, M_PI / 2).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(gp_Pnt(26, 2, 0), gp_Pnt(26, 8, 0)).Edge());
    shapes.push_back(wire.Wire());
    for (const TopoDS_Shape& shape : shapes) writer.AddShape(shape);
  } else if (kind == "curves") {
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
  if (!writer.Write(argv[1])) return 1;
  if (argc > 4) {
    FILE* out = std::fopen(argv[4], "w");
    if (!out) return 1;
    for (const TopoDS_Shape& shape : shapes)
      for (TopExp_Explorer at(shape, TopAbs_EDGE); at.More(); at.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(at.Current()));
        const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
        std::fprintf(out, "E\n");
        for (const auto& [letter, steps] : {std::pair{'S', 10}, std::pair{'D', 2000}})
          for (int i = 0; i <= steps; ++i) {
            const gp_Pnt p = curve.Value(t0 + (t1 - t0) * i / steps);
            std::fprintf(out, "%c %.17g %.17g %.17g\n", letter, p.X(), p.Y(), p.Z());
          }
      }
    std::fclose(out);
  }
  return 0;
}

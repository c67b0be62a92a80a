// Writes IGES files with OpenCASCADE's writer, so that the reader's tests
// read files made by another program than their own fixtures:
//   KxIgesOcct FILE KIND [UNIT [SAMPLES]]
// KIND: "curves" (a line, a full circle, a quarter arc, a B-spline curve
// through five points), "box" (a solid box as trimmed surfaces), "spline
// face" (a B-spline surface patch), "wireframe" (a line, a circle and an
// arc in a tilted plane, a tilted elliptical arc, a polynomial and a
// rational B-spline curve, a wire of three edges), "trimmed faces" (a
// planar and a rational cylindrical B-spline face each with one and with
// two holes, and a planar face trimmed inside its square); UNIT: the
// writer's unit name ("MM", "IN", ...), "MM" when not given. With SAMPLES,
// each edge written is also evaluated by the library into that file: a line
// "E", 11 lines "S x y z" at equal parameter steps, 2001 lines "D x y z"
// likewise; for "trimmed faces" each face instead: "F U0 U1 V0 V1" (the
// surface's range), 100 lines "P x y z" (the surface on a 10 x 10 grid of
// its range, u outer, both ends included) and 2500 lines "C s" (the face's
// classification of the centres of a 50 x 50 grid, u outer: I in, O out,
// N on the boundary within 1e-7).
// Exit 0 when the file was written.
#include <BRepAdaptor_Curve.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <ShapeFix_Face.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Pnt2d.hxx>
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
#include <TColStd_Array2OfReal.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Dir2d.hxx>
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

namespace {

// A planar bicubic patch with an interior knot in u, unevenly spaced.
Handle(Geom_BSplineSurface) planarSurface() {
  TColgp_Array2OfPnt poles(1, 5, 1, 4);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 4; ++j) poles.SetValue(i, j, gp_Pnt(3.0 * i + 0.3 * j * j, 2.0 * j + 0.2 * i, 1.0));
  TColStd_Array1OfReal uk(1, 3), vk(1, 2);
  TColStd_Array1OfInteger um(1, 3), vm(1, 2);
  uk.SetValue(1, 0.0), uk.SetValue(2, 0.4), uk.SetValue(3, 1.0);
  um.SetValue(1, 4), um.SetValue(2, 1), um.SetValue(3, 4);
  vk.SetValue(1, 0.0), vk.SetValue(2, 2.0);
  vm.SetValue(1, 4), vm.SetValue(2, 4);
  return new Geom_BSplineSurface(poles, uk, vk, um, vm, 3, 3);
}

// A quarter of a cylinder of radius 5 and height 8: rational quadratic
// around, linear along.
Handle(Geom_BSplineSurface) cylinderSurface() {
  TColgp_Array2OfPnt poles(1, 3, 1, 2);
  TColStd_Array2OfReal weights(1, 3, 1, 2);
  const double corner[3][2] = {{5, 0}, {5, 5}, {0, 5}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 2; ++j) {
      poles.SetValue(i, j, gp_Pnt(corner[i - 1][0], corner[i - 1][1], 8.0 * (j - 1)));
      weights.SetValue(i, j, i == 2 ? std::sqrt(0.5) : 1.0);
    }
  TColStd_Array1OfReal uk(1, 2), vk(1, 2);
  TColStd_Array1OfInteger um(1, 2), vm(1, 2);
  uk.SetValue(1, 0.0), uk.SetValue(2, 1.0);
  um.SetValue(1, 3), um.SetValue(2, 3);
  vk.SetValue(1, 0.0), vk.SetValue(2, 1.0);
  vm.SetValue(1, 2), vm.SetValue(2, 2);
  return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, 2, 1);
}

// A closed wire of parameter-plane curves on the surface.
TopoDS_Wire circleWire(const Handle(Geom_Surface)& s, double cu, double cv, double r) {
  Handle(Geom2d_Circle) c = new Geom2d_Circle(gp_Circ2d(gp_Ax2d(gp_Pnt2d(cu, cv), gp_Dir2d(1, 0)), r));
  BRepBuilderAPI_MakeWire w(BRepBuilderAPI_MakeEdge(c, s).Edge());
  return w.Wire();
}

TopoDS_Wire boxWire(const Handle(Geom_Surface)& s, double u0, double u1, double v0, double v1) {
  const gp_Pnt2d p[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  BRepBuilderAPI_MakeWire w;
  for (int i = 0; i < 4; ++i) {
    const gp_Pnt2d a = p[i], b = p[(i + 1) % 4];
    Handle(Geom2d_Line) l = new Geom2d_Line(a, gp_Dir2d(b.X() - a.X(), b.Y() - a.Y()));
    w.Add(BRepBuilderAPI_MakeEdge(l, s, 0.0, a.Distance(b)).Edge());
  }
  return w.Wire();
}

// The face of the surface inside the outer wire (the whole surface when
// null) without the holes, with 3D edges and fixed orientations.
TopoDS_Face trimmedFace(const Handle(Geom_BSplineSurface)& s, const TopoDS_Wire* outer,
                        const std::vector<TopoDS_Wire>& holes) {
  BRepBuilderAPI_MakeFace make = outer ? BRepBuilderAPI_MakeFace(s, *outer, true) : BRepBuilderAPI_MakeFace(s, 1e-7);
  for (const TopoDS_Wire& h : holes) make.Add(TopoDS::Wire(h.Reversed()));
  TopoDS_Face face = make.Face();
  BRepLib::BuildCurves3d(face);
  ShapeFix_Face fix(face);
  fix.Perform();
  return fix.Face();
}

std::vector<TopoDS_Face> trimmedFaces() {
  const Handle(Geom_BSplineSurface) plane = planarSurface(), cylinder = cylinderSurface();
  std::vector<TopoDS_Face> faces;
  faces.push_back(trimmedFace(plane, nullptr, {circleWire(plane, 0.5, 1.0, 0.3)}));
  faces.push_back(
      trimmedFace(plane, nullptr, {circleWire(plane, 0.3, 0.6, 0.15), boxWire(plane, 0.55, 0.85, 1.0, 1.6)}));
  faces.push_back(trimmedFace(cylinder, nullptr, {circleWire(cylinder, 0.5, 0.5, 0.2)}));
  faces.push_back(trimmedFace(cylinder, nullptr,
                              {circleWire(cylinder, 0.25, 0.3, 0.12), circleWire(cylinder, 0.7, 0.7, 0.15)}));
  const TopoDS_Wire inside = circleWire(plane, 0.5, 1.0, 0.35);
  faces.push_back(trimmedFace(plane, &inside, {}));
  return faces;
}

void faceSamples(const TopoDS_Face& face, FILE* out) {
  const Handle(Geom_Surface) s = BRep_Tool::Surface(face);
  double u0, u1, v0, v1;
  s->Bounds(u0, u1, v0, v1);
  std::fprintf(out, "F %.17g %.17g %.17g %.17g\n", u0, u1, v0, v1);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      const gp_Pnt p = s->Value(u0 + (u1 - u0) * i / 9.0, v0 + (v1 - v0) * j / 9.0);
      std::fprintf(out, "P %.17g %.17g %.17g\n", p.X(), p.Y(), p.Z());
    }
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) {
      const gp_Pnt2d at(u0 + (u1 - u0) * (i + 0.5) / 50.0, v0 + (v1 - v0) * (j + 0.5) / 50.0);
      const TopAbs_State st = BRepClass_FaceClassifier(face, at, 1e-7).State();
      std::fprintf(out, "C %c\n", st == TopAbs_IN ? 'I' : st == TopAbs_OUT ? 'O' : 'N');
    }
}

}  // namespace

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
  } else if (kind == "trimmed faces") {
    const std::vector<TopoDS_Face> faces = trimmedFaces();
    for (const TopoDS_Face& f : faces) writer.AddShape(f);
    writer.ComputeModel();
    if (!writer.Write(argv[1])) return 1;
    if (argc > 4) {
      FILE* out = std::fopen(argv[4], "w");
      if (!out) return 1;
      for (const TopoDS_Face& f : faces) faceSamples(f, out);
      std::fclose(out);
    }
    return 0;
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

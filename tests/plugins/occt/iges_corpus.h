// Shapes of growing size for OpenCASCADE's IGES writer, the outside corpus
// of the IGES reader's tests and benchmark: wire drawings of lines and arcs,
// nets of B-spline curves, trimmed B-spline faces with holes, and a shell of
// B-spline faces. Each kind is made of n units, laid out on a grid so that
// none overlaps another; the same n gives the same shapes.
#pragma once

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <ShapeFix_Face.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax2d.hxx>
#include <gp_Circ.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <string>
#include <vector>

namespace iges_corpus {

inline gp_Pnt cell(int i, double pitch) {
  const int side = 1 << 10;
  return gp_Pnt((i % side) * pitch, (i / side) * pitch, 0.1 * (i % 7));
}

// A closed wire of two lines and two half circles (a slot), tilted a
// little about x by its index.
inline TopoDS_Wire slot(int i) {
  const gp_Pnt o = cell(i, 10);
  const double tilt = 0.05 * (i % 5);
  auto p = [&](double x, double y) { return gp_Pnt(o.X() + x, o.Y() + y * std::cos(tilt), o.Z() + y * std::sin(tilt)); };
  const gp_Dir n(0, -std::sin(tilt), std::cos(tilt));
  BRepBuilderAPI_MakeWire w;
  w.Add(BRepBuilderAPI_MakeEdge(p(1, 1), p(5, 1)).Edge());
  w.Add(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(p(5, 2), n), 1.0), p(5, 1), p(5, 3)).Edge());
  w.Add(BRepBuilderAPI_MakeEdge(p(5, 3), p(1, 3)).Edge());
  w.Add(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(p(1, 2), n), 1.0), p(1, 3), p(1, 1)).Edge());
  return w.Wire();
}

// A cubic B-spline curve through seven points of a wave.
inline TopoDS_Edge waveCurve(int i) {
  const gp_Pnt o = cell(i / 2, 10);
  TColgp_Array1OfPnt pts(1, 7);
  for (int k = 1; k <= 7; ++k) {
    const double s = k * 1.2, w = std::sin(k + 0.3 * i);
    pts.SetValue(k, i % 2 ? gp_Pnt(o.X() + s, o.Y() + 4 + w, o.Z() + 0.5 * w) : gp_Pnt(o.X() + 4 + w, o.Y() + s, o.Z() - 0.5 * w));
  }
  return BRepBuilderAPI_MakeEdge(GeomAPI_PointsToBSpline(pts, 3, 3).Curve()).Edge();
}

// A bicubic patch of 4 x 4 poles over a square of side 8 at the cell.
inline Handle(Geom_BSplineSurface) patch(const gp_Pnt& o, double side, int i) {
  TColgp_Array2OfPnt poles(1, 4, 1, 4);
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b)
      poles.SetValue(a, b, gp_Pnt(o.X() + side * (a - 1) / 3, o.Y() + side * (b - 1) / 3,
                                  o.Z() + 0.3 * std::sin(a + b + 0.1 * i)));
  TColStd_Array1OfReal k(1, 2);
  TColStd_Array1OfInteger m(1, 2);
  k.SetValue(1, 0), k.SetValue(2, 1), m.SetValue(1, 4), m.SetValue(2, 4);
  return new Geom_BSplineSurface(poles, k, k, m, m, 3, 3);
}

// A patch with one or two round holes, its 3D edges built.
inline TopoDS_Face holedFace(int i) {
  const Handle(Geom_BSplineSurface) s = patch(cell(i, 10), 8, i);
  BRepBuilderAPI_MakeFace make(s, 1e-7);
  const int holes = 1 + i % 2;
  for (int h = 0; h < holes; ++h) {
    const gp_Circ2d c(gp_Ax2d(gp_Pnt2d(holes == 1 ? 0.5 : 0.3 + 0.4 * h, 0.5), gp_Dir2d(1, 0)), 0.12);
    BRepBuilderAPI_MakeWire w(BRepBuilderAPI_MakeEdge(new Geom2d_Circle(c), s).Edge());
    make.Add(TopoDS::Wire(w.Wire().Reversed()));
  }
  TopoDS_Face face = make.Face();
  BRepLib::BuildCurves3d(face);
  ShapeFix_Face fix(face);
  fix.Perform();
  return fix.Face();
}

// n patches side by side in one shell (their neighbours' edges meet, not
// shared).
inline TopoDS_Shell shell(int n) {
  BRep_Builder b;
  TopoDS_Shell out;
  b.MakeShell(out);
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  for (int i = 0; i < n; ++i) {
    const gp_Pnt o((i % side) * 2.0, (i / side) * 2.0, 0);
    TopoDS_Face f = BRepBuilderAPI_MakeFace(patch(o, 2, 0), 1e-7).Face();
    b.Add(out, f);
  }
  return out;
}

// The shapes of the kind ("wires", "net", "faces", "shell") made of n
// units, given to the writer; false for an unknown kind.
inline bool add(IGESControl_Writer& writer, const std::string& kind, int n) {
  if (kind == "wires")
    for (int i = 0; i < n; ++i) writer.AddShape(slot(i));
  else if (kind == "net")
    for (int i = 0; i < n; ++i) writer.AddShape(waveCurve(i));
  else if (kind == "faces")
    for (int i = 0; i < n; ++i) writer.AddShape(holedFace(i));
  else if (kind == "shell")
    writer.AddShape(shell(n));
  else
    return false;
  return true;
}

// Writes the file in millimetres; false when it could not be written.
inline bool write(const std::string& path, const std::string& kind, int n) {
  IGESControl_Controller::Init();
  IGESControl_Writer writer("MM", 0);
  if (!add(writer, kind, n)) return false;
  writer.ComputeModel();
  return writer.Write(path.c_str());
}

}  // namespace iges_corpus

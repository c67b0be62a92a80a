// Reads an IGES file with OpenCASCADE's reader and measures how far given
// points lie from the curves it makes, as an outside check of the program's
// conversions of the same entities:
//   KxIgesCurveOcct FILE POINTS
// POINTS holds, per entity in file order, its size, its point count and the
// points. Prints the number of curves read and the worst distance relative
// to its entity's size; exit 0 when every entity became a curve.
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: KxIgesCurveOcct FILE POINTS\n");
    return 2;
  }
  IGESControl_Controller::Init();
  IGESControl_Reader reader;
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) {
    std::fprintf(stderr, "the file was not read\n");
    return 3;
  }
  reader.TransferRoots();
  std::ifstream points(argv[2]);
  const int shapes = reader.NbShapes();
  double worst = 0;
  int entity = 0;
  for (double size = 0; points >> size;) {
    int count = 0;
    points >> count;
    std::vector<gp_Pnt> pts;
    for (int i = 0; i < count; ++i) {
      double x, y, z;
      points >> x >> y >> z;
      pts.emplace_back(x, y, z);
    }
    ++entity;
    if (entity > shapes) continue;
    for (const gp_Pnt& p : pts) {
      double best = std::numeric_limits<double>::infinity();
      for (TopExp_Explorer e(reader.Shape(entity), TopAbs_EDGE); e.More(); e.Next()) {
        double first = 0, last = 0;
        const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
        if (c.IsNull()) continue;
        GeomAPI_ProjectPointOnCurve proj(p, c, first, last);
        double d = proj.NbPoints() > 0 ? proj.LowerDistance() : best;
        // A projection onto an end is not among the perpendicular feet.
        d = std::min({d, p.Distance(c->Value(first)), p.Distance(c->Value(last))});
        best = std::min(best, d);
      }
      worst = std::max(worst, best / size);
    }
  }
  std::printf("%d %d %.3e\n", shapes, entity, worst);
  return shapes == entity ? 0 : 1;
}

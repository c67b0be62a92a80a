// Reads an IGES file with OpenCASCADE's reader, as an outside check of the
// files the program writes:
//   KxIgesOutOcct FILE [POINTS]
// Prints "entities N", one "type T count C" line per entity type, "fails F"
// (entities the loader or the transfer reported failed, and roots that gave
// no shape), "globalfails G" (the Global section's), "shapes S", "area A" per
// face (in the file's unit), "faces F", and with POINTS (per object: its size,
// its point count and the points) "worst D", the largest distance of a point
// from the nearest edge read, relative to its object's size. Exit 0 when
// the file was read.
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_Check.hxx>
#include <Interface_CheckIterator.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: KxIgesOutOcct FILE [POINTS]\n");
    return 2;
  }
  IGESControl_Controller::Init();
  IGESControl_Reader reader;
  reader.SetReadVisible(Standard_True);
  if (reader.ReadFile(argv[1]) != IFSelect_RetDone) {
    std::fprintf(stderr, "the file was not read\n");
    return 3;
  }
  Handle(IGESData_IGESModel) model = reader.IGESModel();
  std::map<int, int> types;
  for (int i = 1; i <= model->NbEntities(); ++i) ++types[model->Entity(i)->TypeNumber()];
  std::printf("entities %d\n", model->NbEntities());
  for (const auto& [type, count] : types) std::printf("type %d count %d\n", type, count);

  // Failures of the Global section (number 0) are counted apart.
  int fails = 0, globalFails = 0;
  const Interface_CheckIterator load = reader.WS()->ModelCheckList();
  for (load.Start(); load.More(); load.Next())
    if (load.Value()->HasFailed()) {
      ++(load.Number() == 0 ? globalFails : fails);
      std::fprintf(stderr, "load fail at entity %d:", load.Number());
      for (int k = 1; k <= load.Value()->NbFails(); ++k) std::fprintf(stderr, " %s", load.Value()->CFail(k));
      std::fprintf(stderr, "\n");
    }
  const int roots = reader.NbRootsForTransfer();
  for (int i = 1; i <= roots; ++i) {
    const Handle(Standard_Transient) root = reader.RootForTransfer(i);
    if (!reader.TransferEntity(root)) {
      ++fails;
      const Handle(IGESData_IGESEntity) e = Handle(IGESData_IGESEntity)::DownCast(root);
      std::fprintf(stderr, "root %d (type %d) gave no shape\n", i, e.IsNull() ? 0 : e->TypeNumber());
    }
  }
  const Interface_CheckIterator moved = reader.WS()->TransferReader()->TransientProcess()->CheckList(Standard_False);
  for (moved.Start(); moved.More(); moved.Next())
    if (moved.Value()->HasFailed()) {
      ++fails;
      std::fprintf(stderr, "transfer fail at entity %d:", moved.Number());
      for (int k = 1; k <= moved.Value()->NbFails(); ++k) std::fprintf(stderr, " %s", moved.Value()->CFail(k));
      std::fprintf(stderr, "\n");
    }
  std::printf("fails %d\n", fails);
  std::printf("globalfails %d\n", globalFails);
  // The reader converts the file's lengths to its own unit: the points,
  // in the file's unit, are converted alike, and areas back.
  const double toShapes = model->GlobalSection().UnitValue() / model->GlobalSection().CascadeUnit();
  std::printf("scale %.6g\n", toShapes);
  const int shapes = reader.NbShapes();
  std::printf("shapes %d\n", shapes);
  int faces = 0;
  std::vector<std::pair<Handle(Geom_Curve), std::pair<double, double>>> curves;
  for (int s = 1; s <= shapes; ++s) {
    for (TopExp_Explorer e(reader.Shape(s), TopAbs_FACE); e.More(); e.Next()) {
      ++faces;
      GProp_GProps props;
      BRepGProp::SurfaceProperties(e.Current(), props);
      std::printf("area %.12g\n", props.Mass() / (toShapes * toShapes));
    }
    for (TopExp_Explorer e(reader.Shape(s), TopAbs_EDGE); e.More(); e.Next()) {
      double first = 0, last = 0;
      const Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
      if (!c.IsNull()) curves.push_back({c, {first, last}});
      if (!c.IsNull() && getenv("KX_DUMP")) {
        const gp_Pnt a = c->Value(first), b = c->Value(last);
        std::fprintf(stderr, "edge %g %g %g - %g %g %g\n", a.X(), a.Y(), a.Z(), b.X(), b.Y(), b.Z());
      }
    }
  }
  std::printf("faces %d\n", faces);
  if (argc < 3) return 0;
  std::ifstream points(argv[2]);
  double worst = 0;
  int object = 0;
  for (double size = 0; points >> size;) {
    int count = 0;
    points >> count;
    double mine = 0;
    for (int i = 0; i < count; ++i) {
      double x, y, z;
      points >> x >> y >> z;
      const gp_Pnt p(x * toShapes, y * toShapes, z * toShapes);
      double best = std::numeric_limits<double>::infinity();
      for (const auto& [c, range] : curves) {
        GeomAPI_ProjectPointOnCurve proj(p, c, range.first, range.second);
        double d = proj.NbPoints() > 0 ? proj.LowerDistance() : best;
        d = std::min({d, p.Distance(c->Value(range.first)), p.Distance(c->Value(range.second))});
        best = std::min(best, d);
      }
      mine = std::max(mine, best / (size * toShapes));
    }
    std::fprintf(stderr, "object %d: %.3e\n", ++object, mine);
    worst = std::max(worst, mine);
  }
  std::printf("worst %.3e\n", worst);
  return 0;
}

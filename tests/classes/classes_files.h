// Drawing objects in document files: a document world with the drawing
// classes registered and the fixture files a python3 script writes straight
// from a record's field table, and the objects of a class in a document.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/line.h"
#include "classes/point.h"
#include "model/pen.h"
#include "tests/view/vwio_testing.h"
#include "tests/kit/checker.h"

namespace classes_files {

class ClassFiles : public vwio_testing::DocWorld {
 protected:
  // The script is a file of tests/classes/ writing into the test's folder.
  void startWith(const char* script) {
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.pointInit = pointInit;
    gobjectSeams.arcInit = arcInit;
    DocWorld::SetUp();
    lnstyleReset();
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def"), 0);
    KX_ASSERT_CHECKER(checker::python({checker::script(std::string("classes/") + script), dir}));
  }
  void TearDown() override {
    lnstyleReset();
    lineExit();
    arcExit();
    pointExit();
    DocWorld::TearDown();
  }
  // Reads each damaged document STEM-bad-NAME.kx6 the list STEM-bad.txt
  // names into a new document, hands it to check and removes it; the count.
  template <class F>
  int forEachDamaged(const std::string& stem, F&& check) {
    std::ifstream list(path((stem + "-bad.txt").c_str()));
    std::string name;
    int seen = 0;
    while (std::getline(list, name)) {
      if (name.empty()) continue;
      ++seen;
      SCOPED_TRACE(name);
      Doc* d = newDoc();
      read(d, path((stem + "-bad-" + name + ".kx6").c_str()));
      check(d);
      vwDocRemove(d);
    }
    return seen;
  }
  // The objects of the document's first model that of answers, by their
  // line font.
  template <class T>
  static std::vector<T*> byFont(Doc* d, T* (*of)(GObj*)) {
    std::vector<T*> out;
    if (!d->models) return out;
    for (GObj* o : objectsOf(d->models))
      if (T* t = of(o)) out.push_back(t);
    std::sort(out.begin(), out.end(), [](T* a, T* b) { return (a->g.style & 31) < (b->g.style & 31); });
    return out;
  }
};

}  // namespace classes_files

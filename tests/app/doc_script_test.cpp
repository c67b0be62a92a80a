// The document built-ins driven by a script, with the modules the program
// connects to them: styles, pen widths, the saved variables.
#include <gtest/gtest.h>

#include "misc_testing.h"
#include "model/event.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/sieve.h"
#include "model/style.h"
#include "model/styleop.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/forms.h"
#include "view/vwops.h"

namespace {

int opSetCurDoc(void* doc) { return vwSetCurDoc(static_cast<Doc*>(doc)); }

class DocScripts : public misc_testing::MiscFixture {
 protected:
  void SetUp() override {
    MiscFixture::SetUp();
    penReset();
    sieveInit();
    styleInit();
    vwInit();
    docInit();
    formsInit();
    docDataConnectOwners();
    feInstallOpDS<opSetCurDoc>("kxSetCurDoc", "Q[document]");
  }
  void TearDown() override {
    docClose();
    vwDocClose();
    styleClose();
    sieveClose();
    // The sieve's enumerator started the group module, which registers its
    // built-ins at its start: a later start must find it closed.
    grpClose();
    eventClose();
    docSeamsReset();
    docDataOwnersReset();
    penViewSeamsReset();
    objSeamsReset();
    penReset();
    MiscFixture::TearDown();
  }
};

TEST_F(DocScripts, DocumentsKeepTheirOwnVariablesToolTypesAndPens) { EXPECT_EQ(runScript("docs.fe"), ""); }

}  // namespace

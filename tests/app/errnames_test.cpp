// The program's error codes reach scripts under their names, and the
// "program" dictionary.
#include <string>

#include "misc_testing.h"

namespace {

using misc_testing::MiscFixture;

TEST_F(MiscFixture, ProgramErrorsAreRaisedByName) {
  struct Case {
    int32_t code;
    const char* name;  // what $error's errorname holds
  };
  const Case cases[] = {
      {-4141, "VarNotDefined"}, {-4140, "FileTruncated"}, {-4097, "UndoOff"}, {-4152, "UnknownKey"},
      {-4157, "ReadOnly"},      {13, "DiskLocked"},       {32, "DiskFull"},
      // Codes without a name are raised as their number.
      {-4148, "-4148"}, {-4109, "-4109"},
      // The interpreter's own names stay.
      {269, "typecheck"}};
  for (const Case& c : cases) {
    std::string code = std::to_string(c.code);
    run("{ " + code + " kxRaise } stopped (" + code + " stops) assert " + code + " (the operand is back) expect");
    EXPECT_EQ(errorField("errorname"), c.name) << c.code;
  }
}

TEST_F(MiscFixture, ProgramDictionaryHoldsTitleAndId) {
  EXPECT_EQ(run("program /id get (PELM) (id) expect "
                "program /name get (Kestrune v8 SP1) (name) expect"),
            0);
}

}  // namespace

// Every signature the system registers, compiled and called through the
// marshaller with made-up operands. The table holds each signature with the
// operands it pops and the results it pushes, counted by hand from the
// grammar rather than by the compiler.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/op.h"
#include "fe_fixture.h"

namespace {

struct Row {
  int32_t operands;
  int32_t results;
  std::string signature;
};

// Each line holds two counts and the signature in quotes; blank lines and lines starting with #
// are skipped. A malformed line fails the test, but reading goes on so that the other rows are
// still checked.
std::vector<Row> readTable() {
  std::vector<Row> rows;
  std::ifstream in(std::string(KX_SOURCE_DIR) + "/tests/fe/golden/signatures.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Taking the first and the last quote allows quotes within the signature. A line with a single
    // quote finds the same place twice and is caught by the check below.
    size_t open = line.find('"'), close = line.rfind('"');
    Row r{};
    if (open == std::string::npos || close <= open ||
        std::sscanf(line.c_str(), "%d %d", &r.operands, &r.results) != 2) {
      ADD_FAILURE() << "bad table line: " << line;
      continue;
    }
    r.signature = line.substr(open + 1, close - open - 1);
    rows.push_back(r);
  }
  return rows;
}

// The header alone, with class and reference count, is all these tests need of an instance.
struct Rec {
  ObjHeader h;
};

// The call under test; the generic handler reads its signature from here.
struct Current {
  const FeArgCode* code = nullptr;
  intptr_t param = 0;
  int result = 0;
  bool called = false;
  std::map<std::string, Rec>* records = nullptr;
  // The handler notes its complaints here and checkSignature reports them once the call has
  // returned.
  std::vector<std::string> faults;
} current;

// An instance of the annotated class, or of the root graphic class.
Rec* recordFor(const FeArgItem& it) {
  auto found = current.records->find(it.text.empty() ? "gobject" : it.text);
  if (found != current.records->end()) return &found->second;
  current.faults.push_back("no test class " + it.text);
  return &current.records->at("gobject");
}

bool isArrayKind(FeArgKind k) {
  return k == FeArgKind::IntArray || k == FeArgKind::IntArrayI || k == FeArgKind::RealArray ||
         k == FeArgKind::TextArray;
}

FeObj text(const std::string& t) {
  FeObj v;
  feMakeString(&v, t.data(), static_cast<int32_t>(t.size()));
  return v;
}

// One walk serves both sides of a call: with `build` it makes the operand an
// input item takes (numbered by n), without it checks that the handler's slot
// holds what that operand converts to.
void walkIn(const FeArgItem& it, int32_t& n, FeArgSlot* slot, FeObj* build) {
  // The parameter comes from the registration, so it uses up neither an operand nor a number.
  if (it.kind == FeArgKind::Param) {
    if (!build && slot->param != current.param) current.faults.push_back("parameter");
    return;
  }
  // A constant takes its value from the signature. Returning before the count keeps the numbering
  // in step with the operands on the stack.
  if (it.constant) return;
  // The number goes into the value, so operands that arrive in the wrong order are noticed:
  // integer operand 2 is 1002, text operand 2 is "s2". The counter runs on through nested groups.
  int32_t k = n++;
  std::string tag = std::to_string(k);
  auto fault = [&](const char* what) { current.faults.push_back(std::string(what) + " of operand " + tag); };
  switch (it.kind) {
    case FeArgKind::Obj:
      if (build) *build = text("o" + tag);
      else if (!feIs(slot->o, FeType::String) || feTestText(slot->o) != "o" + tag) fault("O");
      return;
    case FeArgKind::Bool:
      if (build) feMakeBool(build, k & 1);
      else if (slot->i != (k & 1)) fault("B");
      return;
    case FeArgKind::Int:
    case FeArgKind::Int16:
      if (build) feMakeInt(build, 1000 + k);
      else if (slot->i != 1000 + k) fault("I");
      return;
    case FeArgKind::Real:
    case FeArgKind::Double:
      // Integers are accepted where reals are; odd operands check that.
      if (build && (k & 1)) feMakeInt(build, k);
      else if (build) feMakeReal(build, k + 0.25);
      else if (slot->r != ((k & 1) ? k : k + 0.25)) fault("R");
      return;
    case FeArgKind::Text:
      // Text items accept names as well as strings, so odd operands are made as names.
      if (build) *build = (k & 1) ? feTestName(("s" + tag).c_str()) : text("s" + tag);
      else if (std::string(slot->s.text, static_cast<size_t>(slot->s.length)) != "s" + tag) fault("S");
      return;
    case FeArgKind::CText:
      if (build) *build = text("c" + tag);
      else if (!slot->c || std::string(slot->c) != "c" + tag) fault("C");
      return;
    case FeArgKind::Inst:
      if (build) feFobMake(build, recordFor(it));
      else if (slot->q != recordFor(it)) fault("Q");
      return;
    case FeArgKind::Group: {
      if (build) {
        std::vector<FeObj> elements;
        for (const FeArgItem& e : it.items) {
          FeObj v{};
          walkIn(e, n, nullptr, &v);
          // An item that takes no operand leaves the zeroed object untouched, and its empty flags
          // show that. So A{D<2>I} builds an array of one element.
          if (v.flags) elements.push_back(v);
        }
        feMakeArray(build, elements.data(), static_cast<int32_t>(elements.size()));
        return;
      }
      // A group's slots follow its items, constants included, while n counts real operands only.
      // Each recursive call therefore gets the slot by item index.
      for (size_t g = 0; g < it.items.size(); ++g) walkIn(it.items[g], n, &slot->group[g], nullptr);
      return;
    }
    default:
      break;
  }
  if (!isArrayKind(it.kind)) {
    fault("kind");
    return;
  }
  // Arrays get two elements that depend on the operand number: k and -k, k and 0.5, or "a" with
  // the number and "b". In the real array the first element is an integer and in the text array
  // the second is a name, so the conversion of elements is tested too.
  if (build) {
    FeObj e[2];
    if (it.kind == FeArgKind::TextArray) {
      e[0] = text("a" + tag);
      e[1] = feTestName("b");
    } else {
      feMakeInt(&e[0], k);
      if (it.kind == FeArgKind::RealArray) feMakeReal(&e[1], 0.5);
      else feMakeInt(&e[1], -k);
    }
    feMakeArray(build, e, 2);
    return;
  }
  bool ok = false;
  switch (it.kind) {
    case FeArgKind::TextArray:
      // Compares one character plus the digits of the number, which is the length the first
      // element was built with.
      ok = slot->as.count == 2 && std::string(slot->as.texts[0].text, 1 + tag.size()) == "a" + tag &&
           slot->as.texts[1].length == 1;
      break;
    case FeArgKind::RealArray: ok = slot->ar.count == 2 && slot->ar.values[0] == k && slot->ar.values[1] == 0.5; break;
    default: ok = slot->ai.count == 2 && slot->ai.values[0] == k && slot->ai.values[1] == -k; break;
  }
  if (!ok) fault("array");
}

char* ownedText(const std::string& t) { return strMake(t.data(), static_cast<int32_t>(t.size()), nullptr); }

// Writes a result the way a handler does: texts it allocates, records the
// marshaller takes a reference to, a whole value it hands over.
void writeOut(const FeArgItem& it, int32_t k, FeArgSlot* slot) {
  switch (it.kind) {
    case FeArgKind::Obj: slot->obj = text("r" + std::to_string(k)); return;
    case FeArgKind::Bool:
    case FeArgKind::Int:
    case FeArgKind::Int16: slot->i = k; return;
    case FeArgKind::Real:
    case FeArgKind::Double: slot->r = k; return;
    case FeArgKind::Text: {
      std::string t = "r" + std::to_string(k);
      // The text is allocated here and passes to the marshaller with its length, as the form
      // without a terminator needs.
      slot->sout = {ownedText(t), static_cast<int32_t>(t.size())};
      return;
    }
    case FeArgKind::CText: slot->cout = ownedText("r" + std::to_string(k)); return;
    // No reference is taken here. The marshaller takes its own for the pushed result, and the
    // count check at the end of checkSignature relies on that.
    case FeArgKind::Inst: slot->q = recordFor(it); return;
    case FeArgKind::Group:
      // Members of a group are numbered from 0 within the group, independent of the group's own
      // position.
      for (size_t g = 0; g < it.items.size(); ++g) writeOut(it.items[g], static_cast<int32_t>(g), &slot->group[g]);
      return;
    default: current.faults.push_back("output kind"); return;
  }
}

// Gives the type a result has once it is on the operand stack. Both sizes of integer and of real
// end up as one type, and groups arrive as arrays.
FeType typeOut(const FeArgItem& it) {
  switch (it.kind) {
    case FeArgKind::Obj:
    case FeArgKind::Text:
    case FeArgKind::CText: return FeType::String;
    case FeArgKind::Bool: return FeType::Bool;
    case FeArgKind::Int:
    case FeArgKind::Int16: return FeType::Int;
    case FeArgKind::Real:
    case FeArgKind::Double: return FeType::Real;
    case FeArgKind::Inst: return FeType::Instance;
    default: return FeType::Array;
  }
}

// Stands in for every handler. The slots hold the inputs first and the outputs right behind them,
// so after the input loop k is the index of the first output.
int generic(FeArgSlot* slots) {
  current.called = true;
  const FeArgCode* code = current.code;
  // Without a compiled signature there is nothing that describes the slots, so only the result is
  // passed back.
  if (!code) return current.result;
  int32_t n = 0;
  size_t k = 0;
  for (; k < code->inputs.size(); ++k) walkIn(code->inputs[k], n, &slots[k], nullptr);
  // A failing handler without "!" has its outputs ignored, so it leaves
  // them unwritten.
  if (current.result == 0 || code->ignoreResult)
    for (size_t o = 0; o < code->outputs.size(); ++o)
      writeOut(code->outputs[o], static_cast<int32_t>(o), &slots[k + o]);
  return current.result;
}

const char* const kClasses[] = {"group", "clump", "document", "menu",  "dialog",
                                "view",  "model", "sheet",    "wplane", "vdefs", "instanc2"};

class FeSignatures : public FeTest {
 protected:
  // Entries of a std::map stay where they are when others are added, so instances can point at
  // these records for the whole test.
  std::map<std::string, Rec> records;
  int wpCalls = 0;
  // The conversion seam below captures nothing and reaches the counter of the running test through
  // this pointer.
  static FeSignatures* self;

  void SetUp() override {
    FeTest::SetUp();
    feDup(&systemdict, &feSystemDict);
    feEnterOps = true;
    self = this;
    current = Current{};
    current.records = &records;
    // The root comes first because the other classes name it as their parent.
    uint16_t root = objClassDefD("gobject", 0, nullptr);
    // Every record starts with one reference, and each checked call must bring it back to exactly
    // one.
    records["gobject"] = Rec{{root, 1}};
    for (const char* name : kClasses) records[name] = Rec{{objClassDefD(name, root, nullptr), 1}};
    // Copies the three coordinates unchanged, so the values the walk expects still hold and just
    // the number of conversions is recorded.
    feApiSeams.wpXVect = [](int32_t, const double* in, double* out) {
      ++self->wpCalls;
      for (int k = 0; k < 3; ++k) out[k] = in[k];
    };
  }
  void TearDown() override {
    // The stack is emptied first, since instances on it refer to the records and classes that go
    // away next.
    feStackClear(feOperandStack);
    feFree(&feSystemDict);
    objClassClose();
    feOpTableFree();
    feApiSeamsReset();
    // Drops the pointers to this fixture's records before the fixture is destroyed.
    current = Current{};
    FeTest::TearDown();
  }
};
FeSignatures* FeSignatures::self;

// Writes the whole operand stack, bottom first, as one text, so that the state before and after a
// failed call can be compared in one step.
std::string stackText() {
  std::string out;
  for (int32_t d = feStackDepth(feOperandStack) - 1; d >= 0; --d) {
    feTestOut().clear();
    fePrint(feStackPeek(feOperandStack, d), 1);
    out += feTestOut() + " ";
  }
  return out;
}

// Pushes one operand for each input item that needs one, in signature order, so the last item is
// on top. The count returned is what the row of the table is checked against.
int walkOperands(const FeArgCode& code) {
  int32_t n = 0;
  int pushed = 0;
  for (const FeArgItem& it : code.inputs) {
    FeObj v{};
    walkIn(it, n, nullptr, &v);
    if (v.flags) {
      EXPECT_EQ(fePushFree(&feOperandStack, &v), 0);
      ++pushed;
    }
  }
  return pushed;
}

// Compiles the signature, registers the generic handler under it and calls
// it twice, once succeeding and once failing, with operands that satisfy it.
void checkSignature(const Row& row, int index, int* wpCalls, const std::map<std::string, Rec>& records) {
  SCOPED_TRACE("signature \"" + row.signature + "\"");
  FeArgCode code;
  ASSERT_EQ(feArgCompile(row.signature.c_str(), &code), 0);
  EXPECT_EQ(code.operands, row.operands);
  std::vector<FeSlotKind> kinds = feArgSlotKinds(code);
  // The list of slot kinds passed to feMakeOpRaw ends with End.
  kinds.push_back(FeSlotKind::End);
  std::string name = "sig" + std::to_string(index);
  // Each row gets a parameter of its own, so one left over from another operator would be noticed.
  intptr_t param = 0x5100 + index;
  FeObj op;
  ASSERT_EQ(feMakeOpRaw(&op, name.c_str(), static_cast<int32_t>(name.size()), generic, kinds.data(),
                        row.signature.c_str(), param),
            0);
  // The handler walks the compiled form stored with the registered operator, not the local one
  // compiled above.
  current.code = feOps.entries[feOpIndex(&op)].code;
  current.param = param;

  for (int result : {0, 5}) {
    SCOPED_TRACE(result ? "failing handler" : "succeeding handler");
    current.result = result;
    current.called = false;
    current.faults.clear();
    *wpCalls = 0;
    // A marker below the operands shows whether the call pops more than its own: it must end up
    // directly under the results.
    FeObj below = feTestInt(-77);
    fePushFree(&feOperandStack, &below);
    int32_t base = feStackDepth(feOperandStack);
    ASSERT_EQ(walkOperands(code), row.operands);
    std::string before = stackText();

    int rc = feOpCall(&op);
    EXPECT_TRUE(current.called);
    EXPECT_TRUE(current.faults.empty()) << current.faults.front();
    // A failure reaches the caller unless the signature ignores it with "!". An empty signature is
    // left out here: its result is passed through, but there are no operands to put back.
    bool raised = result != 0 && !code.ignoreResult && !row.signature.empty();
    if (raised) {
      EXPECT_EQ(rc, result);
      EXPECT_EQ(stackText(), before) << "the operands are back, nothing pushed";
    } else {
      EXPECT_EQ(rc, row.signature.empty() ? result : 0);
      ASSERT_EQ(feStackDepth(feOperandStack), base + row.results);
      EXPECT_EQ(feStackPeek(feOperandStack, row.results)->i, -77);
      for (int32_t k = 0; k < row.results && k < static_cast<int32_t>(code.outputs.size()); ++k) {
        const FeArgItem& it = code.outputs[static_cast<size_t>(k)];
        // Results are pushed in order, so with two of them result 0 is at depth 1 and result 1 on
        // top.
        const FeObj* v = feStackPeek(feOperandStack, row.results - 1 - k);
        EXPECT_TRUE(feIs(v, typeOut(it))) << "result " << k;
        if (it.kind == FeArgKind::Group) {
          EXPECT_EQ(v->len, static_cast<int32_t>(it.items.size()));
        }
        if (it.kind == FeArgKind::Int) {
          EXPECT_EQ(v->i, k) << "results in signature order, the last on top";
        }
      }
    }
    int groups = 0;
    for (const FeArgItem& it : code.inputs) groups += it.wp != 0;
    // Input groups are converted before the handler runs and count even when it fails. Output
    // groups are converted only if the results are really pushed.
    for (const FeArgItem& it : code.outputs) groups += it.wp != 0 && !raised;
    EXPECT_EQ(*wpCalls, groups) << "each point and vector group is converted once";
    feStackClear(feOperandStack);
    // The instances on the stack were released by the clearing above, so any other count means the
    // marshaller kept or lost a reference.
    for (const auto& [name, rec] : records) EXPECT_EQ(rec.h.ref, 1) << "the " << name << " reference handed back";
  }
}

TEST_F(FeSignatures, EveryRegisteredSignatureCompilesAndCallsWithItsCounts) {
  std::vector<Row> rows = readTable();
  ASSERT_FALSE(rows.empty());
  int index = 0;
  // The running index gives every operator its own name and parameter.
  for (const Row& row : rows) checkSignature(row, index++, &wpCalls, records);
}

// Forms no registered signature uses, checked the same way.
TEST_F(FeSignatures, GrammarCorners) {
  const Row rows[] = {
      {1, 0, "A{II}<5>"},            // a constant after a group is dropped
      {1, 0, "AP{3D}[pt]"},          // so is an annotation
      {1, 0, "1A{I}"},               // a count of 1 on a group
      {1, 0, "AI<3>"},               // a constant after an array kind is dropped
      {0, 0, "P<3>"},                // the parameter never takes an operand
      {1, 0, "A{D<2>I}"},            // a constant inside a group takes no element
      {2, 2, "A{A{I}R}Q#A{iQ}AV{3D}"},
      {1, 0, "AP {3D}"},
      {2, 1, "\tI\r\n4 I <7> R\n#\tR / c /\n"},
  };
  int index = 0;
  for (const Row& row : rows) checkSignature(row, index++, &wpCalls, records);
}

int takeInstance(void*) { return 0; }

TEST_F(FeSignatures, OnlyAnAnnotationNamesTheClassOfAnInstance) {
  FeObj angle, bracket;
  ASSERT_EQ(feMakeOp<takeInstance>(&angle, "angle", 5, "Q<group>"), 0);
  // In brackets the class is the part after the colon: a group instance passes and a menu instance
  // fails the type check. The text in angle brackets restricts nothing, so there a menu instance
  // passes as well.
  ASSERT_EQ(feMakeOp<takeInstance>(&bracket, "bracket", 7, "Q[ns:group]"), 0);
  struct Case {
    const FeObj* op;
    const char* cls;
    int rc;
  } cases[] = {{&angle, "menu", 0}, {&bracket, "menu", FE_TYPECHECK}, {&bracket, "group", 0}};
  for (const Case& c : cases) {
    FeObj v;
    feFobMake(&v, &records.at(c.cls));
    fePushFree(&feOperandStack, &v);
    EXPECT_EQ(feOpCall(c.op), c.rc) << c.cls;
    // A refused operand stays on the stack; an accepted one is popped.
    EXPECT_EQ(feStackDepth(feOperandStack), c.rc ? 1 : 0) << c.cls;
    feStackClear(feOperandStack);
  }
}

TEST_F(FeSignatures, SyntaxErrors) {
  // Each breaks one rule of the grammar; the neighbouring valid form is in
  // the table above or in the registration tests.
  const char* const bad[] = {
      "AP3D",       "AV 3D",     "3AP{3D}",    "2A{I}I",  "AX",       "A{0I}",     "#0I",      "I 0R",
      "#AR",        "#AS",       "#Ai",        "#2P",     "#A{P}",    "#A{AI}",    "#A{I<1>}", "#I(x)",
      "#A{Q[g]}",   "#A{I}<1>",  "#AP{3D}[x]",   "R D",       "I<1\\>",     "S<a\\",   "Q(abc",    "Q[x\\]",    "I/abc\\/", "!!I",
      "A{I}}",      "#AP{3D",    "I#/x",       "I#I/x/y", "#Z",
  };
  // Some forms fail only on the output side: a constant after a group is accepted in A{II}<5> but
  // not in #A{I}<1>, and an annotation after a group in AP{3D}[pt] but not in #AP{3D}[x].
  for (const char* sig : bad) {
    FeArgCode code;
    EXPECT_EQ(feArgCompile(sig, &code), FE_SYNTAXERROR) << sig;
  }
  feTestOut().clear();
  FeObj op;
  FeSlotKind none[] = {FeSlotKind::End};
  // Registering a bad signature returns the compiler's error and also prints a line with the
  // operator's name and the signature text.
  EXPECT_EQ(feMakeOpRaw(&op, "bad", 3, generic, none, "AP3D", 0), FE_SYNTAXERROR);
  EXPECT_EQ(feTestOut(), "[feMakeOp] Error: name 'bad', argstr 'AP3D'\n");
}

}  // namespace

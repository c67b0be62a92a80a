/*
 * Checks that win_setlocale answers with Windows locale names, worked out from the environment or
 * from a language name, while the C library goes on reading and writing numbers with a point. A
 * successful call sets the name that a later query with a null pointer returns, so the order of
 * calls inside a test matters. Both tests set the language variables themselves before asking, so
 * the machine's own language does not decide the result.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/crt.h"

namespace {

TEST(CrtLocale, SystemDefaultNamesTheLanguageOfTheEnvironment) {
  struct Case {
    const char* lang;
    const char* name;
  } cases[] = {
      {"fr_FR.UTF-8", "French_France.1252"},   {"fr_CA", "French_France.1252"},
      {"de_DE.UTF-8", "German_Germany.1252"},  {"it_IT", "Italian_Italy.1252"},
      {"pt_BR.UTF-8", "Portuguese_Brazil.1252"}, {"ru_RU.UTF-8", "Russian_Russia.1251"},
      {"es_ES@euro", "Spanish_Spain.1252"},    {"sv_SE.UTF-8", "Swedish_Sweden.1252"},
      {"en_GB.UTF-8", "English_United States.1252"}, {"ja_JP.UTF-8", "English_United States.1252"},
      {"C", "English_United States.1252"},     {"", "English_United States.1252"},
  };
  // These two take precedence over LANG and would hide the values of the table if the environment
  // had them set.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    const char* name = win_setlocale(LC_ALL, "");
    ASSERT_NE(name, nullptr) << c.lang;
    EXPECT_STREQ(name, c.name) << c.lang;
    EXPECT_STREQ(win_setlocale(LC_ALL, nullptr), c.name);
  }
  // LC_ALL outranks LANG, as for every other program.
  setenv("LANG", "de_DE", 1);
  setenv("LC_ALL", "sv_SE", 1);
  EXPECT_STREQ(win_setlocale(LC_ALL, ""), "Swedish_Sweden.1252");
}

TEST(CrtLocale, NamesChangeButNumbersStayInTheCLocale) {
  setenv("LC_ALL", "ru_RU.UTF-8", 1);
  ASSERT_NE(win_setlocale(LC_ALL, ""), nullptr);
  EXPECT_EQ(std::strncmp(win_setlocale(LC_ALL, nullptr), "Rus", 3), 0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 2.5);
  // Under a real Russian locale the decimal sign is a comma: this would print "2,5", and strtod
  // would stop at the point and return 2.
  EXPECT_STREQ(buf, "2.5");
  EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);

  const char* kept = win_setlocale(LC_ALL, nullptr);
  EXPECT_STREQ(win_setlocale(LC_ALL, "English"), "English_United States.1252");
  EXPECT_STREQ(kept, "Russian_Russia.1251");  // an earlier answer stays readable
  EXPECT_STREQ(win_setlocale(LC_ALL, "german"), "German_Germany.1252");
  EXPECT_STREQ(win_setlocale(LC_NUMERIC, "C"), "C");
  EXPECT_EQ(win_setlocale(LC_ALL, "Klingon"), nullptr);
  // The "C" comes from the LC_NUMERIC call above: setting that one category also changed the name
  // reported for LC_ALL.
  EXPECT_STREQ(win_setlocale(LC_ALL, nullptr), "C");  // a failed call changes nothing
  EXPECT_EQ(win_setlocale(-5, "C"), nullptr);
}

}  // namespace

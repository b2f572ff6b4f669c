/*
 * Tests how Bulgarian source texts are translated through a gettext catalogue: where its folder is
 * found, and what comes back with an entry, without one, and under a locale or language that has
 * none. Locale and environment belong to the whole process, so the fixture chooses the English
 * catalogue before each test and drops it afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/english_catalogue.h"
#include "common/temp_dir.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree {
namespace {

namespace fs = std::filesystem;

// Each test under the build's English catalogue.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { testing::ChooseEnglishCatalogue(); }
  // Some tests change the locale or the environment midway and put nothing back themselves.
  void TearDown() override { testing::ChooseNoCatalogue(); }
};

TEST_F(Catalogue, FoundBesideTheProgramWithoutEnvironment) {
  // The test programs live in <build>/bin, the catalogues in <build>/locale.
  EXPECT_TRUE(fs::equivalent(CatalogueDir(), fs::path(ORGTREE_BINARY_DIR) / "locale"));
  // The folder alone is not enough: gettext looks for the file under the language and LC_MESSAGES,
  // named after the text domain.
  EXPECT_TRUE(fs::exists(fs::path(CatalogueDir()) / "en/LC_MESSAGES/orgtree.mo"));
}

TEST_F(Catalogue, TranslatesToEnglish) {
  EXPECT_EQ(TrUtf8("Изход"), "Exit");
  EXPECT_EQ(TrUtf8("Построяване/редактиране найерархията в организацията"),
            "Building/editing the hierarchy of the organisation");
  // Tr returns Windows-1251, but this translation is pure ASCII and compares with a plain literal.
  EXPECT_EQ(Tr("Направените промени ще бъдат загубени! Сигурни ли сте"),
            "The changes made will be lost! Are you sure");
}

TEST_F(Catalogue, TextWithoutEntryStaysBulgarian) {
  EXPECT_EQ(TrUtf8("Текст без превод в каталога"), "Текст без превод в каталога");
  EXPECT_EQ(Tr("Текст без превод в каталога"), Utf8ToWin1251("Текст без превод в каталога"));
  // In a gettext catalogue the empty text is the key of the header entry; an empty text must not
  // bring that header back.
  EXPECT_EQ(TrUtf8(""), "");
}

// The terminal's texts take their values in UTF-8, in the translation's
// places.
TEST_F(Catalogue, ValuesInUtf8TakeTheirPlaces) {
  // A mark's number picks the value, not its place in the sentence: %1 is "2", %2 "--такса", %3
  // "1". A translation may therefore reorder them.
  EXPECT_EQ(TrArgsUtf8("%2 иска точно %1 стойности, дадени са %3", {"2", "--такса", "1"}),
            "--такса takes exactly 2 values, 1 given");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(TrArgsUtf8("%2 иска точно %1 стойности, дадени са %3", {"2", "--такса", "1"}),
            "--такса иска точно 2 стойности, дадени са 1");
  EXPECT_EQ(TrArgsUtf8("%1 и %4", {"а"}), "а и %4");  // a value not given stays a mark
}

TEST_F(Catalogue, EnvironmentChoosesTheFolder) {
  testing::TempDir empty;
  // The folder is set before InitCatalogue so that the call binds to it; being empty, it leaves
  // each text as written.
  setenv("ORGTREE_LOCALEDIR", empty.Path().c_str(), 1);
  InitCatalogue();
  EXPECT_EQ(CatalogueDir(), empty.Path().string());
  EXPECT_EQ(TrUtf8("Изход"), "Изход");
  EXPECT_EQ(Tr("Изход"), Utf8ToWin1251("Изход"));
}

TEST_F(Catalogue, CLocaleShowsBulgarian) {
  // gettext translates nothing in the C locale, even with the catalogue bound.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(TrUtf8("Изход"), "Изход");
}

TEST_F(Catalogue, OtherLanguageShowsBulgarian) {
  setenv("LANGUAGE", "de", 1);
  std::setlocale(LC_ALL, "C.UTF-8");  // makes gettext forget what it found
  EXPECT_EQ(TrUtf8("Изход"), "Изход");
}

}  // namespace
}  // namespace orgtree

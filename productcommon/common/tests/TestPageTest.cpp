// The printer test page printed to a Local Port file: a PDF whose text (pdftotext) holds the page's
// French lines, placed on the slots of one line pitch.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commonlibcpp/base/SystemUtils.h"
#include "platform/tests/SpoolerFixture.h"
#include "productcommon/common/DC.h"
#include "productcommon/common/TrovanelCommon.h"

// Handed to posix_spawnp so that the child runs with this program's environment.
extern char** environ;

namespace {

// The program's standard output.
std::string Output(std::vector<std::string> args) {
  // The pointers lead into args, a copy owned by this function, so they stay valid through the
  // spawn; the nullptr ends the list as exec requires.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This copy of the write end must be closed before reading: while it is open, read never sees
  // the end of the output and the loop would hang.
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe and
  // never exit. A failed spawn skips the loop and gives an empty string.
  for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;) out.append(buffer, n);
  close(pipeFds[0]);
  // Reaps the child. Its exit status is not kept, so a failing program shows only through its
  // output.
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

class TestPageTest : public SpoolerFixture {
 protected:
  void SetUp() override {
    SpoolerFixture::SetUp();
    AddLocalPort(m_out);
    AddTestPrinter("Testeur", m_out);
  }

  // Prints through a device context on the printer whose port is m_out, so the page ends up in
  // that file; extra becomes the lines after the fixed ones.
  BOOL Print(const std::vector<const char*>& extra) {
    CStringArray lines;
    for (const char* line : extra) lines.Add(line);
    CDC dc("Testeur");
    return CTrovanelCommon::PrintTestPage(dc, "TrovanelAdm Test Page", "Testeur", "Raw Driver", m_out.c_str(), 1,
                                          "Trovanel Administrator Test Page", lines);
  }

  // The top (in points) of the first word of each line that begins with the given word.
  std::map<std::string, double> Tops() {
    std::string boxes = Output({"pdftotext", "-bbox", m_out, "-"});
    std::map<std::string, double> tops;
    // The groups are the left edge, the top and the text of one word element of the -bbox output.
    std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (std::sregex_iterator it(boxes.begin(), boxes.end(), word), end; it != end; ++it) {
      std::string text = (*it)[3];
      // Only the first occurrence of a word is kept, so a later repeat does not move it. The left
      // edge goes into the same map under the word with "x:" in front.
      if (!tops.count(text)) tops[text] = std::stod((*it)[2]);
      if (!tops.count("x:" + text)) tops["x:" + text] = std::stod((*it)[1]);
    }
    return tops;
  }

  std::string m_out = m_root / "page.pdf";
};

TEST_F(TestPageTest, ThePageNamesThePrinterInFrench) {
  ASSERT_TRUE(Print({"Informations Trovanel:", "Version TrovanelServer: 4.7.0.220"}));
  std::ifstream in(m_out, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(0u, bytes.str().find("%PDF-"));
  // The -layout option keeps the words of a printed line together, so whole lines can be searched
  // for.
  std::string text = Output({"pdftotext", "-layout", m_out, "-"});
  for (std::string line : {std::string("Trovanel Administrator Test Page"), std::string("Page de test d'imprimante"),
                           std::string("Félicitations !"),
                           std::string("Si vous pouvez lire ces informations, votre imprimante Testeur est installée "
                                       "correctement."),
                           "Nom d'ordinateur: " + GetLocalComputerName().str(), std::string("Nom d'imprimante: Testeur"),
                           std::string("Modèle de l'imprimante: 'Raw Driver'"), "Nom du port: '" + m_out + "'",
                           std::string("Nombre de copies: 1"), std::string("Informations Trovanel:"),
                           std::string("Version TrovanelServer: 4.7.0.220"),
                           std::string("Ceci est la fin de la page de test de l'imprimante.")}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
  }
  // The time differs from run to run, so only its form is checked.
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(Heure de soumission: \d{4}-\d\d-\d\d_\d\d-\d\d-\d\d)"))) << text;

  std::map<std::string, double> tops = Tops();
  double pitch = (tops["Nombre"] - tops["Félicitations"]) / 9;  // slots 10 and 19
  // A word that was not found reads as 0 from the map. With all of them missing the pitch would be
  // 0 and the comparisons below would hold for an empty page, which this lower bound prevents.
  ASSERT_GT(pitch, 5.0);
  // Félicitations is on slot 10, so adding ten pitches to the distance from it counts from slot 0:
  // slot 22 is 12 pitches below it, and 12 + 10 = 22.
  EXPECT_NEAR(22 * pitch, tops["Informations"] - tops["Félicitations"] + 10 * pitch, 0.5) << "first extra line: slot 22";
  // The two extra lines take slots 22 and 23, the next free one is 24, and the closing line goes
  // two further down, to 26.
  EXPECT_NEAR(26 * pitch, tops["Ceci"] - tops["Félicitations"] + 10 * pitch, 0.5) << "closing line: slot 24 + 2";
  // The page is 4960 dots wide at 600 to the inch: 4960 / 6 is 826 in whole numbers, and 826 * 72
  // / 600 gives 99.12 points.
  EXPECT_NEAR(4960 / 6 * 72.0 / 600, tops["x:Trovanel"], 2.0) << "the title at a sixth of the width";
}

TEST_F(TestPageTest, ClosingLineSlotAndAPrinterThatCannotStart) {
  ASSERT_TRUE(Print({}));
  std::map<std::string, double> tops = Tops();
  double pitch = (tops["Nombre"] - tops["Félicitations"]) / 9;
  // With no extra lines the gap of two falls away, and the closing line takes slot 22 itself.
  EXPECT_NEAR(22 * pitch, tops["Ceci"] - tops["Félicitations"] + 10 * pitch, 0.5) << "no extra line: slot 22";
  // A device context on an unknown printer can still be constructed; the failure has to come back
  // as FALSE from PrintTestPage.
  CDC missing("No Such Printer");
  EXPECT_FALSE(CTrovanelCommon::PrintTestPage(missing, "d", "No Such Printer", "", "", 1, "t", CStringArray()));
}

}  // namespace

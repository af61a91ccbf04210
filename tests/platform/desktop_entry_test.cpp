// Desktop entries and spawned programs: quoting that survives a round trip.
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include "platform/process_spawn.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// The Exec list mixes a space in the path, embedded double quotes, a percent sign, a backslash and
// a dollar sign, all of which the Exec quoting has to protect for DesktopEntryExec to give back
// the same list. The newline in Name is written as the two characters backslash and n.
TEST(DesktopEntry, ExecArgumentsRoundTrip) {
  TXDesktopEntry e;
  e.Name = "Lyx\nTwo";
  e.Exec = {"/opt/my app/lyx", "--x=\"q\"", "100%", "back\\slash", "$HOME", "plain"};
  const std::string text = DesktopEntryText(e);
  EXPECT_NE(text.find("Name=Lyx\\nTwo\n"), std::string::npos);
  EXPECT_EQ(DesktopEntryExec(text), e.Exec);
  // Only Exec inside the [Desktop Entry] group counts, so "a" from [Other] is ignored. A group
  // without Exec yields an empty list.
  EXPECT_EQ(DesktopEntryExec("[Other]\nExec=a\n[Desktop Entry]\nExec=b c\n"), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(DesktopEntryExec("[Desktop Entry]\nName=x\n").empty());
}

// Trace: runs of spaces separate words, "b c" is grouped by its quotes, the empty pair in d""e
// vanishes to give "de", a doubled quote inside quotes yields one quote, and backslash-quote gives
// a literal quote.
TEST(ProcessSpawn, ParametersSplitLikeACommandLine) {
  EXPECT_EQ(SplitParameters(" a  \"b c\" d\"\"e \"f \"\"g\"\" \" \\\"h"),
            (std::vector<std::string>{"a", "b c", "de", "f \"g\" ", "\"h"}));
  EXPECT_TRUE(SplitParameters("   ").empty());
}

TEST(ProcessSpawn, WaitsForTheExitCode) {
  TempDir d;
  // The child runs in the temp folder passed as the working directory, where pwd writes the file
  // "where". Its exit code 3 must come back as ExitStatus.
  const TXSpawnResult r = SpawnAndWait({"/bin/sh", "-c", "pwd > where; exit 3"}, d.Path().string(), [] {});
  EXPECT_TRUE(r.Started);
  EXPECT_EQ(r.ExitStatus, 3);
  // A bare "sh" does not start, just like a path that does not exist, so the program is not looked
  // up on PATH and must be given as an existing path.
  EXPECT_FALSE(SpawnAndWait({"sh", "-c", "true"}, {}).Started);
  EXPECT_FALSE(SpawnAndWait({(d / "missing")}, {}).Started);
}

}  // namespace

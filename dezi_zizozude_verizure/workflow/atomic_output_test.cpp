/*
 * Exercises the output path against real files: resolving a new output name, creating a temporary
 * file beside it, writing, committing, and the link fallback, with a separate check of header
 * metadata comparison. The fixture gives each of its tests a private directory, and its small
 * helpers create files, read them back and list what is left. Several tests end a scope on
 * purpose, because a guard does its clean-up in its destructor and the directory can only be
 * judged after that. Error tests compare the complete message chain, outermost context first, so a
 * change of wording or of nesting shows up here.
 */
#include "dezi_zizozude_verizure/workflow/atomic_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace dezi::workflow {
namespace {

namespace fs = std::filesystem;

class AtomicOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests within one process
    // apart.
    dir_ = fs::temp_directory_path() / ("dezi_atomic_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run with the same process id may have left files that would upset the listings;
    // removing a path that does not exist is not an error.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // resolve_new_output returns a canonical directory, so expected paths built from dir_ only
    // match if dir_ has no links in it. This must follow create_directories, because canonical()
    // fails on a path that does not exist.
    dir_ = fs::canonical(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of the statement, so the bytes can be read
  // back at once. An existing file is truncated.
  void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Files in the test folder, sorted, so a stray temporary file shows up.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    // Directory iteration has no defined order, hence the sort before names are compared.
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Uses this process's id, as TempArtifact::create does, so the result is exactly the name that
  // create tries for that attempt.
  std::string temp_name(const std::string& final, const std::string& label, unsigned attempt) {
    return detail::temp_file_name(dir_ / final, static_cast<long>(::getpid()), label, attempt);
  }

  fs::path dir_;
};

TEST_F(AtomicOutputTest, ResolveRefusesAnythingExisting) {
  write(dir_ / "file.dem", "x");
  fs::create_directory(dir_ / "subdir");
  // The target is never created: stat() reports "not found" and only lstat() sees the link.
  fs::create_symlink(dir_ / "nowhere.dem", dir_ / "dangling.dem");
  // Two links that point at each other make stat() fail with a loop error, while lstat() still
  // succeeds on the link itself. The path is therefore refused as existing, not reported as
  // impossible to inspect.
  fs::create_symlink(dir_ / "loop_b", dir_ / "loop_a");
  fs::create_symlink(dir_ / "loop_a", dir_ / "loop_b");
  for (const char* name : {"file.dem", "subdir", "dangling.dem", "loop_a"}) {
    SCOPED_TRACE(name);
    const fs::path p = dir_ / name;
    auto r = resolve_new_output(p);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "refusing to overwrite existing output " + p.string());
    EXPECT_EQ(r.error().kind(), ErrorKind::Output);
  }
}

TEST_F(AtomicOutputTest, ResolveJoinsCanonicalDirectoryAndName) {
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  // Following link gives real, ".." leads back to dir_, and the second link gives real again, so
  // only real/out.dem remains.
  auto r = resolve_new_output(dir_ / "link" / ".." / "link" / "out.dem");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(*r, dir_ / "real" / "out.dem");

  // A bare file name resolves against the current directory.
  const fs::path old_cwd = fs::current_path();
  // The working directory belongs to the whole process, so it is put back before any assertion can
  // leave the test early.
  fs::current_path(dir_ / "real");
  auto bare = resolve_new_output("bare.dem");
  fs::current_path(old_cwd);
  ASSERT_TRUE(bare.has_value()) << bare.error().message();
  EXPECT_EQ(*bare, dir_ / "real" / "bare.dem");
}

TEST_F(AtomicOutputTest, ResolveFailures) {
  write(dir_ / "plain", "x");
  const std::string long_name(300, 'n');
  // The order of checks decides the message. "missing" is never created, yet the first two rows
  // complain about the name, since that is checked before the directory is resolved. For
  // "plain/out.dem" stat() fails with ENOTDIR, which counts as absent; "plain" then resolves, and
  // only the directory check rejects it.
  struct Case {
    const char* name;
    fs::path output;
    std::vector<std::string> chain;
  } cases[] = {
      {"no file name", dir_ / "missing" / "", {"output path needs a file name"}},
      {"dot dot", dir_ / "missing" / "..", {"output path needs a file name"}},
      {"missing directory",
       dir_ / "missing" / "out.dem",
       {"failed to resolve output directory " + (dir_ / "missing").string(),
        "No such file or directory (os error 2)"}},
      {"parent is a file", dir_ / "plain" / "out.dem", {"output parent is not a directory: " + (dir_ / "plain").string()}},
      // Only "not found" means absent: a name the system cannot even look up is an error.
      {"name too long",
       dir_ / long_name,
       {"failed to inspect output " + (dir_ / long_name).string(), "File name too long (os error 36)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = resolve_new_output(c.output);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().chain(), c.chain);
  }
}

TEST_F(AtomicOutputTest, TempFileNameFollowsTemplate) {
  EXPECT_EQ(detail::temp_file_name("/d/out.dem", 4242, "aliases", 0), ".out.dem.dezi-zizozude-verizure-4242-aliases-0.tmp");
  EXPECT_EQ(detail::temp_file_name("/d/x", 7, "rewrite", 99), ".x.dezi-zizozude-verizure-7-rewrite-99.tmp");
  // A path that ends in a slash has no file name, so the fallback name output.dem is used.
  EXPECT_EQ(detail::temp_file_name("/d/", 1, "terminal-phase", 3),
            ".output.dem.dezi-zizozude-verizure-1-terminal-phase-3.tmp");
  // The byte 0xFF cannot occur in valid UTF-8, so the whole name is replaced by the fallback, not
  // just the bad byte.
  EXPECT_EQ(detail::temp_file_name("/d/bad\xFF.dem", 1, "aliases", 0), ".output.dem.dezi-zizozude-verizure-1-aliases-0.tmp");
}

TEST_F(AtomicOutputTest, CreateSkipsTakenNamesAndGivesUpAfterHundred) {
  const fs::path final = dir_ / "out.dem";
  // Occupies attempt 0, so the exclusive open fails with EEXIST and create moves on to attempt 1.
  write(dir_ / temp_name("out.dem", "aliases", 0), "stale");
  {
    auto created = TempArtifact::create(final, "aliases");
    ASSERT_TRUE(created.has_value()) << created.error().message();
    EXPECT_EQ(created->artifact.path(), dir_ / temp_name("out.dem", "aliases", 1));
    EXPECT_FALSE(created->artifact.committed());
    EXPECT_TRUE(fs::exists(created->artifact.path()));
  }
  // Dropped uncommitted: attempt 1 is gone, the stale attempt 0 (not ours) stays.
  EXPECT_EQ(listing(), (std::vector<std::string>{temp_name("out.dem", "aliases", 0)}));

  // Attempt 0 is still there from above, so filling 1 to 99 takes all hundred names.
  for (unsigned i = 1; i < 100; ++i) write(dir_ / temp_name("out.dem", "aliases", i), "");
  auto full = TempArtifact::create(final, "aliases");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().chain(), (std::vector<std::string>{"could not allocate a unique temporary output name"}));
}

TEST_F(AtomicOutputTest, CreateInMissingDirectoryReportsIt) {
  // A missing directory is not a name collision, so create returns at the first attempt instead of
  // trying the other names.
  auto r = TempArtifact::create(dir_ / "gone" / "out.dem", "rewrite");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to create temporary output in " + (dir_ / "gone").string(),
                                                         "No such file or directory (os error 2)"}));
}

TEST_F(AtomicOutputTest, CommitMovesCompleteFileAndDropKeepsIt) {
  const fs::path final = dir_ / "out.dem";
  {
    auto created = TempArtifact::create(final, "aliases");
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(created->file.write_all(std::string_view("demo bytes")).has_value());
    // Closing first brings out a late write error while the file still has its temporary name.
    // commit_to needs no open descriptor, as it reopens the file by path to flush it.
    ASSERT_TRUE(created->file.close().has_value());
    auto committed = created->artifact.commit_to(final);
    ASSERT_TRUE(committed.has_value()) << committed.error().message();
    EXPECT_TRUE(created->artifact.committed());
    // A second commit is a programming error, reported rather than moving twice.
    EXPECT_FALSE(created->artifact.commit_to(final).has_value());
  }
  // The scope has ended, so this also proves that a committed guard leaves the file alone.
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.dem"}));
  EXPECT_EQ(read(final), "demo bytes");
}

TEST_F(AtomicOutputTest, CommitNeverReplacesAnOutputThatAppearedLater) {
  const fs::path final = dir_ / "out.dem";
  auto resolved = resolve_new_output(final);
  ASSERT_TRUE(resolved.has_value());
  {
    auto created = TempArtifact::create(*resolved, "aliases");
    ASSERT_TRUE(created.has_value());
    ASSERT_TRUE(created->file.write_all(std::string_view("ours")).has_value());
    write(final, "someone else's");  // appears between the check and the move
    auto r = created->artifact.commit_to(*resolved);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), ErrorKind::Output);
    EXPECT_EQ(r.error().chain(),
              (std::vector<std::string>{
                  "failed to atomically move " + created->artifact.path().string() + " to " + final.string(),
                  "output " + final.string() + " appeared after it was checked; refusing to replace it"}));
    // Still uncommitted, so the guard deletes the temporary file when the scope ends.
    EXPECT_FALSE(created->artifact.committed());
  }
  // No temporary file is left and the other file is untouched.
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.dem"}));
  EXPECT_EQ(read(final), "someone else's");
}

TEST_F(AtomicOutputTest, LinkFallbackMovesWithoutReplacing) {
  write(dir_ / "a", "A");
  write(dir_ / "b", "B");
  // The refused link() leaves "a" in place, which lets the next move use it again.
  EXPECT_EQ(detail::move_no_replace((dir_ / "a").c_str(), (dir_ / "b").c_str(), false), EEXIST);
  EXPECT_EQ(read(dir_ / "b"), "B");
  EXPECT_EQ(detail::move_no_replace((dir_ / "a").c_str(), (dir_ / "c").c_str(), false), 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(read(dir_ / "c"), "A");
  // ENOENT is not one of the errors that select the fallback, so it comes straight back to the
  // caller.
  EXPECT_EQ(detail::move_no_replace((dir_ / "missing").c_str(), (dir_ / "d").c_str(), true), ENOENT);
}

TEST_F(AtomicOutputTest, ReleasedDescriptorStaysOpenForItsNewOwner) {
  auto created = TempArtifact::create(dir_ / "out.dem", "rewrite");
  ASSERT_TRUE(created.has_value());
  // From here the test owns the descriptor and has to close it; the guard still owns the file's
  // path.
  const int fd = created->file.release();
  EXPECT_FALSE(created->file.is_open());
  EXPECT_FALSE(created->file.write_all(std::string_view("x")).has_value());  // no descriptor any more
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  ::close(fd);
  EXPECT_EQ(read(created->artifact.path()), "abc");
}

TEST_F(AtomicOutputTest, MovedGuardOwnsTheFileOnce) {
  // Declared outside the block so that it outlives the Created object it takes the guard from.
  std::optional<TempArtifact> moved;
  fs::path temp;
  {
    auto created = TempArtifact::create(dir_ / "out.dem", "rewrite");
    ASSERT_TRUE(created.has_value());
    temp = created->artifact.path();
    // The move clears the source's path and marks it committed, so its destructor skips the
    // unlink.
    moved.emplace(std::move(created->artifact));
  }
  EXPECT_TRUE(fs::exists(temp));  // the moved-from guard deleted nothing
  moved.reset();
  EXPECT_FALSE(fs::exists(temp));
}

TEST(EnsureSameDemoMetadataTest, EqualPassesDifferentNamesBoth) {
  header::DemoFileMetadata a{14090, 10, "de_dust2", std::nullopt};
  EXPECT_TRUE(ensure_same_demo_metadata(a, a).has_value());
  header::DemoFileMetadata b = a;
  // An empty server name is not the same as an absent one: b now holds a value where a holds
  // nullopt, which alone makes them differ. The message shows it as Some("") against None.
  b.server_name = "";
  auto r = ensure_same_demo_metadata(a, b);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::Verification);
  EXPECT_EQ(r.error().message(),
            "rewritten DEM_FileHeader metadata differs from the original: original=DemoFileMetadata { patch_version: "
            "Some(14090), build_num: Some(10), map_name: Some(\"de_dust2\"), server_name: None }, "
            "rewritten=DemoFileMetadata { patch_version: Some(14090), build_num: Some(10), map_name: "
            "Some(\"de_dust2\"), server_name: Some(\"\") }");
}

}  // namespace
}  // namespace dezi::workflow

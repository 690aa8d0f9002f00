/*
 * Opens a replay file and one of its row groups, stopping at the first step that fails with an
 * error made for that step. open_file supplies the byte source, the parquet reader is opened on
 * it, and the group comes from the reader. All three are kept in one heap object handed to the
 * caller.
 */
#include "kestrix/replay/replay_round_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrix::replay {

namespace {

// Opens the file read-only; the error is the system's text alone.
ReplayResult<std::unique_ptr<tessel::stream::ByteSource>> open_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return replay_open_error(std::strerror(errno));
  struct stat st;
  // Opening a directory read-only can succeed, so it is refused here with the text of EISDIR.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return replay_open_error(std::strerror(err));
  }
  tessel::Result<std::unique_ptr<tessel::stream::FileSource>> source = tessel::stream::FileSource::from_fd(fd);
  if (!source) return replay_open_error(source.error().display());
  return std::unique_ptr<tessel::stream::ByteSource>(std::move(source).value());
}

}  // namespace

ReplayResult<std::unique_ptr<ReplayRoundSource>> open_replay_round(const std::string& path, uint64_t row_group,
                                                                   ReplayErrorType out_of_range) {
  auto round = std::make_unique<ReplayRoundSource>();
  ReplayResult<std::unique_ptr<tessel::stream::ByteSource>> file = open_file(path);
  if (!file) return std::move(file).error();
  // Stored before the reader is opened on a reference to it. Members are destroyed in reverse
  // order, so group and reader go before the file.
  round->file = std::move(file).value();
  parquet::Result<std::unique_ptr<parquet::FileReader>> reader = parquet::FileReader::open(*round->file);
  if (!reader) return replay_metadata_error(reader.error().message);
  round->reader = std::move(reader).value();
  // Compared as 64 bits before the cast to size_t; with no groups, index 0 fails too.
  if (row_group >= round->reader->num_row_groups()) return replay_row_group_range_error(row_group, out_of_range);
  parquet::Result<parquet::RowGroupReader> group = round->reader->row_group(static_cast<size_t>(row_group));
  if (!group) return replay_row_group_open_error(group.error().message);
  round->group.emplace(std::move(group).value());
  return round;
}

}  // namespace kestrix::replay

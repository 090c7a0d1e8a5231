#pragma once
// The disk channels of the transfers: opens a named file (or character device) as a numbered
// channel in the channel list, and writes, reads and measures it by number.
//
// open: the name is cut to 255 bytes and upper-cased, then resolved as NameResolver does. It
// fails with 64 for an empty name or one holding "*" or "?", 55 for a channel already open,
// 68 for a drive letter, 75 at once (without opening it) for a directory or any special file
// but a character device, 54 for Append on a character device, and the number of a failed
// system call otherwise (53 never: a missing file is created).
// write, read, length, rewind, position: 52 for a channel that is not an open disk channel;
// see DiskFile.h.
#include <cstdint>

#include "core/ChannelList.h"
#include "core/Text.h"
#include "diskfiles/FileSystem.h"
#include "diskfiles/NameResolver.h"
#include "diskfiles/OpenMode.h"

namespace vorlix {

class DiskFiles {
 public:
  DiskFiles(ChannelList& channels, FileSystem& fs);

  void open(const Text& name, int channel, OpenMode mode);
  // The same for a Linux path as the system names it (a command line's argument): opened as it
  // stands, without the typed name's cut, capitals and lookup. The failures are open's but
  // 64 and 68, which only a typed name can draw.
  void openPath(const std::string& path, int channel, OpenMode mode);
  void write(int channel, const Text& bytes);
  // When the open of `channel` created its file, takes the file's name away again, as if it had
  // never been made (a receive that got nothing); a file that was there before is never
  // touched. The channel stays open until it is closed. Never fails: a file the system will not
  // remove stays, empty.
  void removeIfCreated(int channel);
  Text read(int channel, int n);
  std::int32_t length(int channel);
  void rewind(int channel);
  // Where the next write goes (the bytes a write stored count, also when it fell short).
  std::uint64_t position(int channel);

 private:
  // `created` tells whether the open made the file.
  FileHandle openHandle(const std::string& path, OpenMode mode, bool& created);
  std::uint64_t appendPosition(FileHandle handle);

  ChannelList& channels_;
  FileSystem& fs_;
  NameResolver resolver_;
};

}  // namespace vorlix

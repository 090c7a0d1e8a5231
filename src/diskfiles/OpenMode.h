#pragma once
// How a disk channel is opened: Output (write only; the file is emptied at the open), Append
// (read and write; writing starts at the first byte 26 near the end), Binary (reading; asks
// for read and write, then write only, then read only).

namespace vorlix {

enum class OpenMode { Output, Append, Binary };

}  // namespace vorlix

#pragma once
// The error numbers of the file services: what each condition of the file system ends with,
// and the PC's extended error codes with the numbers they stand for.
#include "diskfiles/FileSystem.h"

namespace vorlix {

// The number a failed file-system call ends with: not found 53, path not found 76, access
// denied 75, too many open files 67, read-only file system 70, in use or locked 70, no space
// 61, I/O error 57, name too long 64, invalid drive 68, invalid handle 51, anything else 75.
// FsCondition::None is no failure and has no number (0).
int errorNumber(FsCondition condition);

// The number for one of the PC's extended error codes (1 to 33); every other code gives 75.
int dosErrorNumber(int code);

// Throws Failure(errorNumber(condition)) unless the condition is None.
void throwIfFailed(FsCondition condition);

}  // namespace vorlix

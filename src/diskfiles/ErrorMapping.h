#pragma once
// The error numbers of the file services: what each condition of the file system ends with,
#include "core/ErrorNumber.h"
#include "diskfiles/FileSystem.h"

namespace vorlix {

// The number a failed file-system call ends with: not found 53, path not found 76, access
// denied 75, too many open files 67, read-only file system 70, in use or locked 70, no space
// 61, I/O error 57, name too long 64, invalid drive 68, invalid handle 51, anything else 75.
// FsCondition::None is no failure; asking for its number is a fault in the caller (51).
ErrorNumber errorNumber(FsCondition condition);

// Throws Failure(errorNumber(condition)) unless the condition is None.
void throwIfFailed(FsCondition condition);

}  // namespace vorlix

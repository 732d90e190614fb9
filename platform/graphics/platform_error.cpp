// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform_error.h"

#include <cerrno>
#include <cstring>

namespace {

// Turns a failed system call's errno into an exception object that carries a kind for the program
// to branch on and a text for people. A read and a write each have their own mapping, but both
// first ask one shared table for the values whose meaning does not depend on the direction. The
// system's wording travels along as the detail, so an errno that falls back to a general kind
// still keeps its exact reason.
std::string developerText(ErrorKind kind, const QString& detail)
{
    return detail.isEmpty() ? std::string(errorKindName(kind)) : detail.toStdString();
}

// The errno values that mean the same whether a read or a write met them.
bool eitherWay(int error, ErrorKind& kind)
{
    switch (error) {
    case EACCES:
    case EPERM:
        kind = ErrorKind::NoPermission;
        return true;
    case EISDIR:
        kind = ErrorKind::IsFolder;
        return true;
    case ELOOP:
        kind = ErrorKind::LinkLoop;
        return true;
    case ENAMETOOLONG:
        kind = ErrorKind::NameTooLong;
        return true;
    case ECANCELED:
        kind = ErrorKind::Cancelled;
        return true;
    default:
        return false;
    }
}

ErrorKind readErrorKind(int error)
{
    ErrorKind kind = ErrorKind::ReadFailed;
    if (eitherWay(error, kind))
        return kind;
    // ENOTDIR means a parent in the path is no folder, so the file cannot be there either, just as
    // with ENOENT.
    return error == ENOENT || error == ENOTDIR ? ErrorKind::FileMissing : ErrorKind::ReadFailed;
}

ErrorKind writeErrorKind(int error)
{
    ErrorKind kind = ErrorKind::WriteFailed;
    if (eitherWay(error, kind))
        return kind;
    switch (error) {
    // A write reads these two differently from a read: ENOENT gives FolderMissing here but
    // FileMissing in readErrorKind.
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::FolderMissing;
    case EROFS:
        return ErrorKind::ReadOnlyDisk;
    case ENOSPC:
    case EDQUOT:
        return ErrorKind::DiskFull;
    case EFBIG:
        return ErrorKind::FileTooBig;
    default:
        return ErrorKind::WriteFailed;
    }
}

} // namespace

// Returns string literals, so the pointer stays valid for the whole run and must not be freed.
const char* errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::FileMissing:
        return "FileMissing";
    case ErrorKind::ReadFailed:
        return "ReadFailed";
    case ErrorKind::IsFolder:
        return "IsFolder";
    case ErrorKind::NotRegularFile:
        return "NotRegularFile";
    case ErrorKind::EmptyFile:
        return "EmptyFile";
    case ErrorKind::UnknownExtension:
        return "UnknownExtension";
    case ErrorKind::WrongFormat:
        return "WrongFormat";
    case ErrorKind::Damaged:
        return "Damaged";
    case ErrorKind::Unsupported:
        return "Unsupported";
    case ErrorKind::TooLarge:
        return "TooLarge";
    case ErrorKind::TooManyPixels:
        return "TooManyPixels";
    case ErrorKind::ExceedsMemory:
        return "ExceedsMemory";
    case ErrorKind::OutOfMemory:
        return "OutOfMemory";
    case ErrorKind::NoPixels:
        return "NoPixels";
    case ErrorKind::Unexpected:
        return "Unexpected";
    case ErrorKind::Cancelled:
        return "Cancelled";
    case ErrorKind::WriteFailed:
        return "WriteFailed";
    case ErrorKind::NoPermission:
        return "NoPermission";
    case ErrorKind::ReadOnlyFile:
        return "ReadOnlyFile";
    case ErrorKind::ReadOnlyDisk:
        return "ReadOnlyDisk";
    case ErrorKind::DiskFull:
        return "DiskFull";
    case ErrorKind::FileTooBig:
        return "FileTooBig";
    case ErrorKind::FolderMissing:
        return "FolderMissing";
    case ErrorKind::LinkLoop:
        return "LinkLoop";
    case ErrorKind::ForeignLink:
        return "ForeignLink";
    case ErrorKind::NameTooLong:
        return "NameTooLong";
    case ErrorKind::TooLargeForFormat:
        return "TooLargeForFormat";
    case ErrorKind::ReadOnlyFormat:
        return "ReadOnlyFormat";
    case ErrorKind::EncoderFailed:
        return "EncoderFailed";
    case ErrorKind::NoPictureOnClipboard:
        return "NoPictureOnClipboard";
    case ErrorKind::ClipboardUnreadable:
        return "ClipboardUnreadable";
    case ErrorKind::PrintNotStarted:
        return "PrintNotStarted";
    case ErrorKind::PrintNotFinished:
        return "PrintNotFinished";
    }
    return "Unexpected"; // a value outside the enumeration
}

// The base class is built first and fixes what() as UTF-8 from the detail, or as the kind's name
// if that is empty.
PlatformError::PlatformError(ErrorKind kind, const QString& detail)
    : std::runtime_error(developerText(kind, detail))
    , errorKind(kind)
    , errorDetail(detail)
{
}

OutOfMemory::OutOfMemory()
    : PlatformError(ErrorKind::OutOfMemory)
{
}

// strerror may reuse its buffer on a later call; converting to a QString at once keeps a copy of
// the text.
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Only builds the error; the caller has to throw it.
PlatformError readFailure(int error)
{
    return PlatformError(readErrorKind(error), errnoText(error));
}

PlatformError writeFailure(int error)
{
    return PlatformError(writeErrorKind(error), errnoText(error));
}

QString sizeDetail(long long width, long long height)
{
    // Takes 640 and 480 to "640 × 480", without digit grouping.
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

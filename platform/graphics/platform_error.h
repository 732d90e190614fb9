// SPDX-License-Identifier: GPL-3.0-or-later
// The errors the platform raises (allocation, picture files, clipboard, printing...): a kind,
// which the window words for the user in one Turkish catalogue (main_window/u_vodra_iletiler.cpp),
// and a detail that the wording may add in parentheses or use as its argument.
//
// To add a kind: add it below with a line saying when it is raised and what its detail holds;
// name it in errorKindName (platform_error.cpp) and word it in the catalogue's switch; both are
// switches without a default, so the compiler points at whichever was forgotten. Add its
// wording to the catalogue's test table (tests/main_window/test_iletiler.cpp), and raise it as
// PlatformError(ErrorKind::TheKind, detail); for an errno, readFailure or writeFailure picks
// the kind.
#pragma once

#include <stdexcept>

#include <QString>

enum class ErrorKind {
    // Opening a file.
    FileMissing, // nothing at the path
    ReadFailed, // the system refused a read; detail: its reason (errno text)
    IsFolder, // the path names a folder (opening, or saving over it)
    NotRegularFile, // a device, a named pipe or a socket
    EmptyFile, // the file holds no byte
    UnknownExtension, // no decoder for the extension; detail: the extension without its dot
    WrongFormat, // the first bytes are not the format's; detail: the format's name ("PNG")
    Damaged, // cut short or broken; detail: the decoding library's words, if any
    Unsupported, // a variant of the format the readers do not take; detail as for Damaged
    TooLarge, // a side above maxPictureSide; detail: the size, "70000 × 70000"
    TooManyPixels, // more than maxPicturePixels; detail: the size
    ExceedsMemory, // more pixels than the machine's memory holds; detail: the size
    // Anywhere.
    OutOfMemory, // an allocation was refused (class OutOfMemory)
    NoPixels, // a picture of 0 x 0 pixels where one is needed (saving, pasting)
    Unexpected, // anything the other kinds do not name; detail: whatever is known
    Cancelled, // the user stopped the work (Esc); a read or write that saw the stop (ECANCELED)
    // Writing a file; detail: the system's reason (errno text) where one exists.
    WriteFailed, // a write, sync or rename failed for a reason without a kind of its own
    NoPermission, // EACCES, EPERM (reading or writing)
    ReadOnlyFile, // the file's mode lets nobody write it
    ReadOnlyDisk, // EROFS
    DiskFull, // ENOSPC, EDQUOT
    FileTooBig, // EFBIG: past the file-size limit
    FolderMissing, // the folder to save in does not exist
    LinkLoop, // ELOOP: symbolic links that lead round in a circle
    ForeignLink, // a link of another user in a sticky shared folder (fs.protected_symlinks)
    NameTooLong, // ENAMETOOLONG
    TooLargeForFormat, // the format cannot hold a picture of this size; detail: its name
    ReadOnlyFormat, // the name's extension is of a format that is only read; detail: its name
    EncoderFailed, // the encoding library gave up; detail: its words
    // The clipboard and the printer.
    NoPictureOnClipboard, // the clipboard offers no picture at all
    ClipboardUnreadable, // it offers one that none of the readers can decode
    PrintNotStarted, // the print job could not be opened
    PrintNotFinished, // the print job failed while it was sent
};

// The enumerator's own name ("FileMissing"), for logs and test output; never shown to the user.
const char* errorKindName(ErrorKind kind);

// what() is the detail, or the kind's name when there is none (a developer's text).
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(ErrorKind kind, const QString& detail = {});
    ErrorKind kind() const { return errorKind; }
    const QString& detail() const { return errorDetail; }

private:
    ErrorKind errorKind;
    QString errorDetail;
};

// Memory for pixels was refused. Callers that can free memory (the canvas gives up history)
// catch exactly this and try once more.
class OutOfMemory : public PlatformError {
public:
    OutOfMemory();
};

// The system's text for an errno value, as the user's locale words it.
QString errnoText(int error);
// A failed read or write by its errno: the kinds a user can act on (missing, no permission, disk
// full...), else ReadFailed or WriteFailed; the detail is the system's text either way.
PlatformError readFailure(int error);
PlatformError writeFailure(int error);
// "width × height", the detail of the size kinds.
QString sizeDetail(long long width, long long height);

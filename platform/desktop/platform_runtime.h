// SPDX-License-Identifier: GPL-3.0-or-later
// Run-time helpers the editor's commands use: number conversions as a user types them, and
// file-name pieces.
#pragma once

#include <QString>

// A decimal integer with an optional sign, blanks around it allowed; def for anything else
// ("12a", "1.5", "", out of range).
int StrToIntDef(const QString& text, int def);
// A decimal number written with the user's decimal separator (QLocale(): the system's unless a
// default locale was set), blanks around it allowed, no thousands separators; def otherwise,
// and for infinities and NaN.
double StrToFloatDef(const QString& text, double def);
QString IntToStr(int value);
// Without leading and trailing blanks.
QString Trim(const QString& text);

// True for an existing file (or other non-folder entry); false for a folder or nothing.
bool FileExists(const QString& path);
// The text after the last folder separator.
QString ExtractFileName(const QString& path);
// The path with the extension of its file name (from the last dot on) replaced by extension,
// which may be empty or start with a dot; appended when the name has none.
QString ChangeFileExt(const QString& path, const QString& extension);

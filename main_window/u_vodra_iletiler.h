// SPDX-License-Identifier: GPL-3.0-or-later
// Every message the user reads in a message box, in one place and in Turkish: the reason each
// kind of error gives (PlatformError's kinds, memory, anything else), the file commands' boxes,
// the save question and the notices. The layers below raise typed errors and word nothing.
#pragma once

#include <exception>

#include <QString>

// The reason an error gives: the wording of its kind, with the library's or the system's own
// words, where the kind shows them, as a detail in parentheses. The default error report shows
// exactly this (the window installs it with setErrorWording).
QString errorReason(const std::exception& error);

// "Açılamadı: " or "Kaydedilemedi: ", the path, CR LF and the reason.
QString openFailureText(const QString& path, const std::exception& error);
QString saveFailureText(const QString& path, const std::exception& error);

// The status bar's word for work the user stopped with Esc; also the reason Cancelled gives.
QString cancelledText();
// The caption of the error boxes and the save question.
QString messageCaption();
QString saveChangesQuestion();
// File > Print without an installed printer.
QString noPrinterText();
QString noPrinterCaption();
// Help > About.
QString aboutText();
QString aboutCaption();

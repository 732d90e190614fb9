// SPDX-License-Identifier: GPL-3.0-or-later
// The picture formats as the window shows them, made from the registry's rows
// (platform_picture_formats.h): the open and save dialogs' filters and the help text's list.
#pragma once

#include <QString>

// "Resimler (*.png;...)|*.png;...|Tüm dosyalar (*.*)|*.*": every format read, then all files.
QString openDialogFilter();
// "PNG (*.png)|*.png|...": one entry per format with an encoder, its label and first extension.
QString saveDialogFilter();
// The first save entry's extension without its dot ("png"), added to a name typed without one.
QString saveDialogDefaultExtension();
// "PNG, JPEG, BMP ve GIF": the offered formats' names, joined as Turkish lists are.
QString offeredFormatNames();

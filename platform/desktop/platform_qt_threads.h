// SPDX-License-Identifier: GPL-3.0-or-later
// Qt runs some of its own image work (smooth scaling, some painting) on its global thread pool
// and waits for it. A pool thread that cannot be started when the work comes (the address space
// or the system's threads run short) leaves its share undone and the window hung for good, and a
// thread started then takes its stack from the little memory there is.
#pragma once

// Starts every thread of Qt's global pool now and keeps them for the program's life, so that
// Qt's work never needs a new thread later. Returns once they are created, without waiting for
// them to run; once per process.
void keepQtPoolThreads();

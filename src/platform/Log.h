/*
 * Declares the logging categories that Log.cpp defines, outside any namespace.
 */
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcCrashReports)
Q_DECLARE_LOGGING_CATEGORY(lcNotes)

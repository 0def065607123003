/*
 * Defines three logging categories once, for every user of the header.
 */
#include "platform/Log.h"

Q_LOGGING_CATEGORY(lcLaunch, "com.quillbox.mac.Launch")
Q_LOGGING_CATEGORY(lcCrashReports, "com.quillbox.mac.CrashReports")
Q_LOGGING_CATEGORY(lcNotes, "com.quillbox.mac.Notes")

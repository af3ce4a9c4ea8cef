#pragma once
#include <QString>

// An address servers take in MAIL FROM and the From header: one "@" between a non-empty
// local part and domain, without blanks, line breaks, NUL, "<" or ">".
bool IsValidSenderAddress(const QString &address);

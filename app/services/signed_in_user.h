// The signed-in account's id as the services read it, or an empty text.
#pragma once

#include <QString>

QString signedInUserId();

// The application's one router and its root navigator key, both made on first use and kept for the
// life of the process.
#pragma once

#include "kit/router/navigator_key.h"
#include "kit/router/router.h"

// The router with every location of the application; the first location is "/".
kit::Router& router();
// The route table itself (a fresh copy, for routers made in tests).
std::vector<kit::RouteNode> appRoutes();

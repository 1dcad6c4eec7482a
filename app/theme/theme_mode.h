// How the application chooses between its light and dark looks. The numbers are the stored values.
#pragma once

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

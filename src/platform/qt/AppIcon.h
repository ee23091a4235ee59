#pragma once

// The program's icon (resource IDR_MAINFRAME), in every size it is drawn
// at, from the resources built into the program.

#include <QIcon>

QIcon PavluneIcon();

#include "ui/WindowPort.h"

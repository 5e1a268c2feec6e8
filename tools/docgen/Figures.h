#pragma once

#include "Table.h"

#include <vector>

// The data behind each of the guide's figures, computed by running the plug-in's own code: the
// drive stage's transfer curves straight from foldTypeProcess, and everything that involves the
// filters, the modulator or the width stage measured through processBlock.
Table driveCurves();
Table filterResponses();
Table lowPassModulation();
Table widthLevels();

std::vector<Table> allFigureData();

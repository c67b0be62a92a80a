// The styles' built-ins and their start-up step.
#pragma once

// Registers class "style", its attribute lists and the eight style built-ins.
void styleInit();

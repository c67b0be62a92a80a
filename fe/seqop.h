// The string and array operators, and forall over every container.
#pragma once

// Pushes a mark: "[" and "<<" share it.
int feOpMark();

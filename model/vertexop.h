// The vertex table's built-in and its start-up step.
#pragma once

// Registers "aVertexStat" and interns the shared zero vertex.
void vertexInit();

// Rooms and lobby live with the rest of the online match.
#pragma once
#include "online/lobby_manager.h"

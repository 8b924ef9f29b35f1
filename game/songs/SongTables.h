// The ten songs' tables.
#pragma once

#include "game/lesson/SongTable.h"

namespace game {

extern const SongTable kLambSong;
extern const SongTable kStarSong;
extern const SongTable kSheepSong;
extern const SongTable kAlphabetSong;
extern const SongTable kSpiderSong;
extern const SongTable kYouSong;
extern const SongTable kManSong;
extern const SongTable kBellsSong;
extern const SongTable kDownSong;
extern const SongTable kFarmSong;

}  // namespace game

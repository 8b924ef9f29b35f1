// The ten songs' tables.
#pragma once

#include <cstddef>
#include <iterator>

#include "game/app/Screen.h"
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

// Every song, in the order of the lesson screens. Whatever lists one thing a
// song takes its size from here.
inline constexpr const SongTable* kSongTables[] = {
    &kLambSong, &kStarSong, &kSheepSong, &kAlphabetSong, &kSpiderSong,
    &kYouSong,  &kManSong,  &kBellsSong, &kDownSong,     &kFarmSong,
};
inline constexpr std::size_t kSongCount = std::size(kSongTables);
static_assert(kSongCount == static_cast<std::size_t>(Screen::Farm) - static_cast<std::size_t>(Screen::Lamb) + 1,
              "one song a lesson screen");

}  // namespace game

// The ten lesson screens: each is the shared lesson driven by its song.
#pragma once

#include "game/lesson/LessonLayer.h"
#include "game/songs/SongTables.h"

namespace game {

// Ties each song's table to a screen class of its own at build time. The bodies are empty:
// LessonScreen receives the class and the table as template arguments, and what differs between
// the lessons is in the tables, which are only declared here and defined elsewhere.
class CLambLayer final : public LessonScreen<CLambLayer, kLambSong> {};
class CStarLayer final : public LessonScreen<CStarLayer, kStarSong> {};
class CSheepLayer final : public LessonScreen<CSheepLayer, kSheepSong> {};
class CAlphabetLayer final : public LessonScreen<CAlphabetLayer, kAlphabetSong> {};
class CSpiderLayer final : public LessonScreen<CSpiderLayer, kSpiderSong> {};
class CYouLayer final : public LessonScreen<CYouLayer, kYouSong> {};
class CManLayer final : public LessonScreen<CManLayer, kManSong> {};
class CBellsLayer final : public LessonScreen<CBellsLayer, kBellsSong> {};
class CDownLayer final : public LessonScreen<CDownLayer, kDownSong> {};
class CFarmLayer final : public LessonScreen<CFarmLayer, kFarmSong> {};

}  // namespace game

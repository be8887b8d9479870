// Choosing the move to play.
// (placeholder until this part of the engine is written)
#include "search/search.h"
#include "uci/uci.h"

int16_t search_depth = 0;
int white_piece_count = 0;
int black_piece_count = 0;
uint32_t ply_bucket_cursor[9];
uint32_t ply_move_cursor[9];
uint64_t search_nodes = 0;
void think(char* move_text) { move_text[0] = 0; }

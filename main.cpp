/*
 * Builds the game and runs it until run returns, ending the program.
 */
#include "Game.h"

int main() {
    zv::Game game;
    game.run();
}

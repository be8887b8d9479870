#!/usr/bin/env python3
# A game played by pychess's own game model, with no window: the engine plays
# both sides through pychess's UCI player, the way the GUI drives it, until
# PLIES half-moves are played or the game ends; every move pychess accepts
# must be legal, and neither side may die. At level 20 pychess ponders on the
# move each bestmove names when the engine announces Ponder: the dialogues,
# logged, must show searches of the expected reply ended by "ponderhit".
# Usage: pychess_game.py ENGINE [PLIES (16)]  (needs the Debian package pychess)
import asyncio
import os
import sys
import tempfile

engine_path = os.path.abspath(sys.argv[1])
plies = int(sys.argv[2]) if len(sys.argv) > 2 else 16
if not os.access(engine_path, os.X_OK):
    print("FAIL: no engine at %s" % engine_path)
    sys.exit(1)

# pychess keeps its settings and engine list under the XDG folders: a scratch
# home keeps the user's out of it.
scratch = tempfile.mkdtemp(prefix="zelk-pychess-")
for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
    os.environ[name] = scratch if name == "HOME" else os.path.join(scratch, name.lower())

try:
    from pychess.System import conf
    from pychess.Players.engineNest import discoverer, md5_sum
    from pychess.Utils.GameModel import GameModel
    from pychess.Utils.TimeModel import TimeModel
    from pychess.Utils.const import WHITE, BLACK, NORMALCHESS, RUNNING, reprResult
    from pychess.Variants import variants
except ImportError as error:
    # Debian installs pychess for its own Python, which may not be the first on PATH.
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.access("/usr/bin/python3", os.X_OK):
        os.rmdir(scratch)
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    os.rmdir(scratch)
    print("SKIP: pychess is not installed (%s)" % error)
    sys.exit(77)

# No opening book: every move comes from the engine.
conf.set("book_depth_max", 0)

# The engine runs behind the dialogue logger, one log per process.
wrapper = os.path.join(scratch, "zelk-logged")
with open(wrapper, "w") as script:
    script.write("#!/bin/sh\nexec /usr/bin/python3 %s %s %s\n" % (
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "uci_log.py"), engine_path,
        os.path.join(scratch, "engine.%p.log")))
os.chmod(wrapper, 0o755)

engine = {
    "name": "zelk-uci",
    "protocol": "uci",
    "command": wrapper,
    "md5": md5_sum(wrapper),
    "workingDirectory": scratch,
}


async def play():
    # Level 20 of 20: no time handicap and no depth limit; 5 minutes + 2 s a
    # move, so that the clock is sent with every "go".
    players = []
    for color in (WHITE, BLACK):
        player = await discoverer.initPlayerEngine(engine, color, 20, variants[NORMALCHESS], 300, 2)
        player.setName("zelk-uci %s" % ("White" if color == WHITE else "Black"))
        players.append(player)
    model = GameModel(TimeModel(300, 2))
    model.setPlayers(players)
    done = asyncio.Event()
    outcome = {}

    def ended(model, reason):
        outcome["reason"] = reason
        done.set()

    def changed(model, ply):
        if ply >= plies:
            done.set()

    model.connect("game_ended", ended)
    model.connect("game_changed", changed)
    model.start()
    try:
        await asyncio.wait_for(done.wait(), 60 + 20 * plies)
    except asyncio.TimeoutError:
        print("FAIL: no move within the time limit after %d plies: %s" % (len(model.moves), moves_text(model)))
        return 1
    text = moves_text(model)
    status = 0
    if "reason" in outcome:
        print("game ended after %d plies: %s (reason %d): %s" % (
            len(model.moves), reprResult[model.status], outcome["reason"], text))
        # Only a real end of the game counts: mate, stalemate or a draw rule.
        from pychess.Utils.const import WHITE_ENGINE_DIED, BLACK_ENGINE_DIED, WON_ADJUDICATION
        if outcome["reason"] in (WHITE_ENGINE_DIED, BLACK_ENGINE_DIED, WON_ADJUDICATION):
            print("FAIL: an engine died or played an illegal move")
            status = 1
    else:
        print("%d plies played: %s" % (len(model.moves), text))
    # "stop" and "quit", then the end of the process.
    for player in players:
        player.kill(0)
    await asyncio.sleep(0.5)
    ponders = hits = 0
    for name in os.listdir(scratch):
        if name.startswith("engine.") and name.endswith(".log"):
            with open(os.path.join(scratch, name)) as log:
                for line in log:
                    ponders += line.split(" > ")[-1].startswith("go ") and " ponder" in line
                    hits += "> ponderhit" in line
    print("pondering: %d searches of the expected reply, %d ended by ponderhit" % (ponders, hits))
    if ponders == 0 or hits == 0:
        print("FAIL: pychess did not ponder")
        status = 1
    return status


def moves_text(model):
    from pychess.Utils.Move import toAN
    return " ".join(toAN(model.boards[i], move) for i, move in enumerate(model.moves))


loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
result = loop.run_until_complete(play())
os.system("rm -rf '%s'" % scratch)
sys.exit(result)

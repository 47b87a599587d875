-- wrk: POST /api/scores, each request for the next seeded player with its own token.
-- The players file (one "playerId token" line each) is named by the PLAYERS environment variable.
local players = {}
for line in io.lines(os.getenv("PLAYERS")) do
  local id, token = line:match("^(%S+) (%S+)$")
  if id then players[#players + 1] = { id = id, token = token } end
end

local next_player = 0

function setup(thread)
  -- Threads start at different players so that they do not post for the same one in lockstep.
  thread:set("offset", math.random(#players))
end

function request()
  next_player = next_player + 1
  local player = players[((next_player + (offset or 0)) % #players) + 1]
  local hits = 40 + (next_player % 60)
  local lpm = string.format("%.2f", hits / 120.016 * 60)
  local body = string.format(
    '{"playerId": "%s", "stageId": 1, "scoreValue": %d, "correctHits": %d, "errorCount": 0, '
      .. '"accuracy": 100.0, "lettersPerMinute": %s, "targetAchieved": false}',
    player.id, hits * 10, hits, lpm)
  return wrk.format("POST", "/api/scores", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. player.token,
  }, body)
end

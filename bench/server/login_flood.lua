-- wrk: a flood of sign-ins (right and wrong passwords) against the seeded players.
local next_try = 0

function request()
  next_try = next_try + 1
  local index = next_try % 1000
  local password = (next_try % 2 == 0) and ("senha-bench-" .. index) or "senha-errada"
  local body = string.format('{"playerName": "bench%04d", "password": "%s"}', index, password)
  return wrk.format("POST", "/api/auth/login", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
  }, body)
end

-- wrk: score posts of random seeded players (ids bench-0 .. bench-999999), as the game sends them.
-- Arguments after "--": raise=P win=P lose=P, the share of posts that raise the player's best score,
-- that carry a won race, and that carry a lost race (defaults 0.2, 0.1, 0.1: most posts before a run
-- repeat the best score and carry no race). Every post names the player's own name, picture and country.
local threads = 0
function setup(thread)
  thread:set("number", threads)
  threads = threads + 1
end

local raise, win, lose = 0.2, 0.1, 0.1
function init(args)
  math.randomseed(1000 + number)
  for _, arg in ipairs(args) do
    local key, value = arg:match("^(%w+)=([%d.]+)$")
    if key == "raise" then raise = tonumber(value) end
    if key == "win" then win = tonumber(value) end
    if key == "lose" then lose = tonumber(value) end
  end
end

-- The seeded country of player n (as quindle-score-seed gives it).
local countries = { "VN", "US", "BR", "IN", "ID", "FR", "DE", "JP", "KR", "GB",
                    "MX", "TH", "PH", "ES", "IT", "TR", "RU", "PL", "CA", "AU" }
local perMille = { 270, 135, 90, 68, 54, 45, 39, 34, 30, 27, 24, 23, 20, 19, 18, 17, 16, 15, 14, 42 }
local function countryOf(n)
  local bucket = (n * 2654435761) % 1000
  for i = 1, #countries do
    if bucket < perMille[i] then return countries[i] end
    bucket = bucket - perMille[i]
  end
  return countries[#countries]
end
local headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
function request()
  local id = math.random(0, 999999)
  -- Seeded best scores are below 5,000,001: a raise posts more than that, the others post little.
  local score = math.random() < raise and math.random(5000001, 9999999) or math.random(0, 1000)
  local body = "table=useQuindle&idUser=bench-" .. id .. "&name=Player" .. id ..
    "&avatar=https%3A%2F%2Fgraph.example.com%2F" .. (100000000000 + id) ..
    "%2Fpicture%3Fg%26width%3D128%26height%3D128&score=" .. score ..
    "&country=" .. countryOf(id) ..
    "&win=" .. (math.random() < win and 1 or 0) .. "&lose=" .. (math.random() < lose and 1 or 0) .. "&fail=0"
  return wrk.format("POST", "/PostScoreQuindle.php", headers, body)
end

-- wrk: the country list exactly as the game asks for it.
wrk.method = "POST"
wrk.body = "table=useQuindle&limit=30&country=VN"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

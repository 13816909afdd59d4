// Serves the web player's site (build/web/site) on 127.0.0.1 and prints its
// address; Ctrl-C stops it. The first argument is the port (0: any free one).
import { serveSite } from "../../tests/web/browser.mjs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const site = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "build", "web", "site");
const port = Number(process.argv[2] || 8023);
const server = await serveSite(site, null, port);
console.log(`Learner Lane (web player): open ${server.url}`);
process.on("SIGINT", async () => { await server.close(); process.exit(0); });

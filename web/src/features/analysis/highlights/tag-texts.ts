// Labels and explanations of the clip tags the backend writes (Chinese), with English texts.
// Each row: tag, English label, Chinese explanation, English explanation.
const TAGS: [string, string, string, string][] = [
  ["🙈 盲狙", "🙈 Noscope", "未开镜使用狙击枪完成击杀", "Sniper kill without scoping in"],
  ["🧱 穿墙杀", "🧱 Wallbang", "子弹穿过墙体或掩体完成击杀", "Kill through a wall or cover"],
  ["🌫️ 混烟", "🌫️ Through Smoke", "隔着烟雾完成击杀", "Kill through a smoke"],
  ["😎 全白反杀", "😎 Blind Revenge", "被闪白时仍完成击杀", "Kill while fully flashed"],
  ["🤝 好闪配好人", "🤝 Flash Assist", "队友的闪光弹帮助完成击杀", "A teammate's flash set up the kill"],
  ["🔙 偷背身", "🔙 Backstab Angle", "从背后击杀没看向你的敌人", "Kill on an enemy facing away"],
  ["爆头", "Headshot", "爆头击杀", "Headshot kill"],
  ["🔫 手枪哥", "🔫 Pistol Ace", "使用手枪完成多次击杀", "Several kills with a pistol"],
  ["👃 零距离", "👃 Point Blank", "与受害者距离 ≤ 60 units 且爆头", "Headshot at point-blank range (≤ 60 units)"],
  ["🫵 贴脸超度", "🫵 Face to Face", "与受害者距离 ≤ 120 units", "Kill at very close range (≤ 120 units)"],
  ["🎯 超远穿墙", "🎯 Long Wallbang", "穿墙击杀且距离 > 400 units（子弹穿过 + 远射）", "Long-range wallbang kill (distance > 400 units)"],
  ["🚀 上去就是干", "🚀 Full Send", "水平速度 > 220 时完成击杀", "Kill while moving faster than 220 units/s"],
  ["🏃♂️ 跑打", "🏃♂️ Run and Gun", "水平速度 120–220 时完成击杀", "Kill while moving at 120–220 units/s"],
  ["🎿 一个大拉", "🎿 Big Flick", "大幅度拉枪后完成击杀", "Kill after a large flick"],
  ["🛸 乌鸦坐飞机", "🛸 Sky High", "空中完成的高难度击杀", "A hard kill made in the air"],
  ["🌪️ 甩狙", "🌪️ Flick Shot", "AWP 击杀前 0.25 秒内准星甩动 ≥ 40°", "Crosshair swung ≥ 40° in the 0.25 s before an AWP kill"],
  ["✈️ 飞天盲狙", "✈️ Flying Noscope", "空中未开镜的狙击击杀", "Noscope sniper kill in the air"],
  ["冷神附体", "Ice Cold", "关键时刻冷静完成击杀", "A calm kill in a tense moment"],
  ["💥 颗秒", "💥 One Tap", "一发子弹完成击杀", "Kill with a single bullet"],
  ["🔪 手撕大狙", "🔪 Knife the AWPer", "用刀击杀持狙敌人", "Knife kill on an AWP player"],
  ["🔪 刀杀", "🔪 Knife Kill", "用刀完成击杀", "Kill with the knife"],
  ["双杀", "Double Kill", "一回合内两次击杀", "Two kills in one round"],
  ["三杀", "Triple Kill", "一回合内三次击杀", "Three kills in one round"],
  ["四杀", "Quad Kill", "一回合内四次击杀", "Four kills in one round"],
  ["五杀 (ACE)", "5-Kill (ACE)", "一回合内击杀全部五名敌人", "All five enemies killed in one round"],
  ["爆发刷屏", "Kill Burst", "短时间内连续击杀", "Several kills in quick succession"],
  ["枪枪爆头", "All Headshots", "本片段击杀全部爆头", "Every kill of the clip was a headshot"],
  ["⚔️ 首杀", "⚔️ Opening Kill", "本回合第一个击杀", "The first kill of the round"],
  ["🔫 手枪局专家", "🔫 Pistol Round Expert", "手枪局中的精彩表现", "Standout play in a pistol round"],
  ["💸 ECO翻盘", "💸 ECO Win", "经济劣势下赢下回合", "Round won on a weaker buy"],
  ["🔫 ECO特种兵", "🔫 ECO Specialist", "经济局中完成多次击杀", "Several kills on an eco buy"],
  ["👢 光脚干皮鞋", "👢 Giant Slayer", "便宜装备击杀全副武装的敌人", "Cheap gear beat a full buy"],
  ["⛰️ 天王山之战", "⛰️ Decisive Round", "比分关键回合的击杀", "Kills in a pivotal round"],
  ["🛡️ 赛点救世主", "🛡️ Match Point Saver", "对手赛点时挽救比赛", "Saved the match on the enemy's match point"],
  ["命悬一线", "On the Edge", "极低血量下完成击杀", "Kill with very low health"],
  ["📈 绝地追分", "📈 Comeback Push", "落后时追回比分的回合", "A round that closed the gap"],
  ["拒绝下班", "Not Done Yet", "队伍濒临失败时续命", "Kept the team alive near defeat"],
  ["🗡️ 赛点终结者", "🗡️ Match Closer", "拿下赛点回合", "Won the match-point round"],
  ["一锤定音", "Final Blow", "决定回合胜负的击杀", "The kill that decided the round"],
  ["⚔️ 加时生死战", "⚔️ Overtime Battle", "加时赛中的击杀", "Kills in overtime"],
  ["大心脏", "Big Heart", "高压局面下的击杀", "Kills under heavy pressure"],
  ["🔥 顺风局战神", "🔥 Rolling Star", "领先局面中的大量击杀", "Many kills while the team was ahead"],
  ["无情碾压", "Steamroll", "大比分领先中的击杀", "Kills during a one-sided lead"],
  ["🔥 3v5 绝地反击", "🔥 3v5 Comeback", "三打五的局面下翻盘", "Won the round from 3 against 5"],
  ["❤️ 极限锁血战神", "❤️ Last HP Hero", "残血状态下连续击杀", "Several kills on almost no health"],
  ["🐂 1v1 斗牛", "🐂 1v1 Duel", "赢下一对一残局", "Won a one-on-one"],
  ["🪖 一人成军", "🪖 One-Man Army", "单人击杀大部分敌人", "Killed most of the enemy team alone"],
  ["🔙 背刺", "🔙 Backstab", "从背后用刀击杀", "Knife kill from behind"],
  ["🔔 极限操作", "🔔 Clutch Play", "时间所剩无几时的关键操作", "A key play with almost no time left"],
  ["🧾 上回合的债", "🧾 Payback", "击杀上回合击杀你的人", "Killed the player who killed you last round"],
  ["⚰️ 补枪", "⚰️ Trade Kill", "迅速为倒下的队友补枪", "Traded a fallen teammate quickly"],
  ["🧹 清盘", "🧹 Clean Sweep", "清理剩余全部敌人", "Cleared the remaining enemies"],
  ["🔫 一弹双穿", "🔫 Collateral", "一发子弹击杀两名敌人", "Two kills with one bullet"],
  ["❤️🩹 残血绝地反击", "❤️🩹 Low-HP Comeback", "残血时反杀对手", "Turned the fight on low health"],
  ["🪨 挨揍王", "🪨 Punching Bag", "本局承受大量伤害", "Took a lot of damage this match"],
  ["💣 拆包开光", "💣 Defuse Kill", "拆包时完成击杀", "Kill while defusing"],
  ["🍡 一石二鸟", "🍡 Two Birds", "一次行动击杀两人", "Two kills in one action"],
  ["🔭 百步穿杨", "🔭 Long Shot", "远距离精准击杀", "Accurate kill from far away"],
  ["🪂 跳杀", "🪂 Jump Kill", "跳跃中完成击杀", "Kill while jumping"],
  ["🔀 连穿", "🔀 Double Penetration", "穿透多层掩体击杀", "Kill through several layers of cover"],
  ["🪂 空中遇难", "🪂 Shot Midair", "跳跃时被击杀", "Killed while in the air"],
  ["🥷 智斗", "🥷 Outsmarted", "被对手的战术击败", "Beaten by the enemy's plan"],
  ["😤 1v2 饮恨", "😤 1v2 Lost", "一打二残局失利", "Lost a one-against-two"],
  ["💸 ECO反击", "💸 ECO Counter", "被经济局的对手击杀", "Killed by an eco-buying enemy"],
  ["🛡️ 赛点失守", "🛡️ Match Point Lost", "己方赛点时失利", "Lost on your own match point"],
  ["📉 绝地追分未果", "📉 Comeback Failed", "追分回合失利", "Lost the round that could close the gap"],
  ["⛰️ 天王山饮恨", "⛰️ Decisive Round Lost", "关键比分回合失利", "Lost a pivotal round"],
  ["⏱️ 极限拆包", "⏱️ Last-Second Defuse", "炸弹爆炸前一刻拆除", "Defused just before the explosion"],
  ["⏱️ 零秒拆包", "⏱️ Zero-second Defuse", "几乎零秒剩余时完成拆包", "Defused with almost no time left"],
  ["🥷 忍者偷包", "🥷 Ninja Defuse", "在敌人眼皮底下拆包", "Defused under the enemy's nose"],
  ["🧍 肩并肩", "🧍 Side by Side", "与敌人近距离擦肩而过", "Passed an enemy at close range"],
  ["🙈 视而不见", "🙈 Didn't See", "敌人就在眼前却没有发现", "The enemy was in plain sight"],
  ["💣 惨遭C4洗礼", "💣 Bombed", "被 C4 爆炸炸死", "Killed by the bomb explosion"],
  ["电击处刑", "Zeus Execution", "被电击枪击杀", "Killed by the Zeus"],
  ["沙鹰爆头", "Deagle Headshot", "被沙鹰爆头", "Headshot by a Desert Eagle"],
  ["被刀取辱", "Knifed", "被刀击杀", "Killed by a knife"],
  ["自杀", "Suicide", "自己导致死亡", "Died by your own hand"],
  ["道具击杀", "Utility Kill", "被投掷物击杀", "Killed by a grenade"],
  ["摔死", "Fall Death", "摔落导致死亡", "Died from a fall"],
  ["痛击队友", "Team Damage", "伤害或击杀了队友", "Hurt or killed a teammate"],
  ["切刀就死", "Died Switching", "切换到刀时被击杀", "Killed while switching to the knife"],
  ["人肉吸铁石", "Bullet Magnet", "吸引大量火力后倒下", "Drew a lot of fire before falling"],
  ["保镖无用", "Useless Bodyguard", "队友在旁却没能保护", "A teammate nearby could not help"],
  ["人体描边", "Outline Shooter", "大量射击未能命中", "Many shots, few hits"],
  ["反向锁头", "Reverse Aimlock", "准星始终对不上敌人", "The crosshair kept missing the enemy"],
  ["Ostrel Play", "Ostrel Play", "令人难忘的离谱操作", "An unforgettable odd play"],
  ["🗿 僵尸步", "🗿 Zombie Walk", "缓慢移动时被击杀", "Killed while moving slowly"],
  ["🐢 散步流", "🐢 Stroll", "慢悠悠走进敌人视野", "Strolled into the enemy's view"],
  ["🧲 吸铁石", "🧲 Magnet", "总是被同一个位置的敌人击杀", "Keeps getting killed from the same spot"],
  ["🚪 闪送", "🚪 Express Delivery", "刚出门就被击杀", "Killed right after peeking"],
  ["🥩 亲儿子喂饭", "🥩 Repeated Victim", "反复被同一名敌人击杀", "Killed by the same enemy again and again"],
  ["☠️ 本命苦主", "☠️ Nemesis", "本场击杀你最多的敌人", "The enemy who killed you most"],
  ["坐牢集锦", "Death Montage", "本场的坐牢时刻合集", "This match's worst moments"],
  ["🎓 211高材生", "🎓 Top Student", "教科书式的操作", "A textbook play"],
];
const EXTRA_LABELS: Record<string, string> = { "👨🔬 首席研发工程师": "👨🔬 Chief R&D Engineer" };

const LABEL_EN = new Map<string, string>([...TAGS.map((r) => [r[0], r[1]] as [string, string]), ...Object.entries(EXTRA_LABELS)]);
const EXPLAIN = new Map(TAGS.map((r) => [r[0], { zh: r[2], en: r[3] }]));
const SUBSTRINGS: [string, string][] = [
  ["亲儿子喂饭", "Repeated Victim"],
  ["史诗残局", "Epic Clutch"],
  ["兄弟齐心", "Team Clutch"],
  ["绝地反击", "Desperate Comeback"],
  ["封神未遂", "Clutch Fell Short"],
  ["全部击杀", "All Kills"],
  ["全部死亡", "All Deaths"],
  ["回合合集", "Round Compilation"],
  ["本命苦主", "Nemesis"],
  ["同框", "Near enemy"],
  ["持续", "Duration"],
];
const PREFIXES: [string, string, string][] = [
  ["🔥 1v", "以 1 打多开局的多杀残局", "Multi-kill clutch starting 1 vs N"],
  ["🔥 2v", "以 2 打多开局的多杀残局", "Multi-kill clutch starting 2 vs N"],
  ["💀 1v", "1 打多残局差一杀未能拿下", "1 vs N clutch, one kill short"],
  ["👉 ", "合集：反复击杀同一名敌人 × 次", "Compilation: repeatedly killed the same enemy × times"],
  ["💀 ", "合集：被同一名敌人击杀 × 次", "Compilation: killed by the same enemy × times"],
  ["👫 同框", "与敌人同框的时刻", "Stayed close to an enemy"],
  ["⏳ 持续", "这次交锋持续的时间", "Duration of that encounter"],
];

export function tagLabel(tag: string, locale: string): string {
  if (locale !== "en") return tag;
  const exact = LABEL_EN.get(tag);
  if (exact) return exact;
  return SUBSTRINGS.reduce((text, [zh, en]) => text.split(zh).join(en), tag);
}

export function tagExplanation(tag: string, locale: string): string | null {
  const en = locale === "en";
  const exact = EXPLAIN.get(tag);
  if (exact) return en ? exact.en : exact.zh;
  if (/^\d+杀\d+死$/.test(tag)) return en ? "Overall K/D badge" : "全局 K/D 数据徽章";
  const prefix = PREFIXES.find(([p]) => tag.startsWith(p));
  return prefix ? (en ? prefix[2] : prefix[1]) : null;
}

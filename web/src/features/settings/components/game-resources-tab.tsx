import { useCallback, useEffect, useState } from "react";
import { ChevronDown, ChevronRight, Plus } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { SettingsBadge, SettingsNotice, SettingsSection, TextField, matchesSearch, useSettingsSearch } from "../../../components/ui/settings-controls";
import { settingsApi } from "../../../lib/api/settings";
import { hasKey, type TranslateFn } from "../../../lib/i18n/translate";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import { useRowAction } from "../hooks/use-row-action";
import { MAX_SKYBOX_NAME, builtinCartoons, ownSkyboxes, skyboxName, uploadName, type SkyboxResource } from "../lib/skyboxes";
import { formatApiError } from "../../../lib/api-error";

interface Props {
  t: TranslateFn;
  formatSize: (bytes: unknown) => string;
  notifySkyboxReset: () => void;
}

export function GameResourcesTab({ t, formatSize, notifySkyboxReset }: Props) {
  const { query } = useSettingsSearch();
  const lang = useLocaleStore((s) => s.effectiveLocale);
  const [items, setItems] = useState<SkyboxResource[]>([]);
  const { busy, setBusy, line, setLine, run: runAction } = useRowAction();
  const [groupOpen, setGroupOpen] = useState(true);
  const [preview, setPreview] = useState<SkyboxResource | null>(null);
  const [adding, setAdding] = useState(false);
  const [name, setName] = useState("");
  const [material, setMaterial] = useState<File | null>(null);
  const [texture, setTexture] = useState<File | null>(null);
  const [formKey, setFormKey] = useState(0);

  const label = useCallback((key: string) => (hasKey(lang, key) ? t(key) : null), [lang, t]);
  const reload = useCallback(async () => {
    try {
      setItems(await settingsApi.listSkyboxes());
    } catch (error) {
      console.warn("Loading the sky materials failed", error);
    }
  }, []);
  useEffect(() => void reload(), [reload]);

  const cartoons = builtinCartoons(items);
  const mine = ownSkyboxes(items);
  const names = items.map((i) => skyboxName(i, label));
  if (!matchesSearch(query, [t("settings.skyboxResourcesTitle"), t("settings.skyboxBuiltins"), t("settings.skyboxMine"), t("settings.tabGameResources"), ...names])) return null;

  const run = (action: () => Promise<string>) => (busy ? undefined : runAction(null, action, t("common.requestFail")));

  const rename = (item: SkyboxResource) => {
    const current = skyboxName(item, label);
    const typed = window.prompt(t("settings.skyboxRenamePrompt"), current);
    if (typed === null || !typed.trim() || typed.trim() === current) return;
    void run(async () => {
      await settingsApi.renameSkybox(item.id, typed.trim());
      await reload();
      return t("settings.skyboxRenameSuccess");
    });
  };

  const remove = (item: SkyboxResource) => {
    if (!window.confirm(t("settings.skyboxDeleteConfirm", { name: skyboxName(item, label) }))) return;
    void run(async () => {
      const answer = await settingsApi.deleteSkybox(item.id);
      await reload();
      if (answer.recording_skybox_reset) {
        notifySkyboxReset();
        return t("settings.skyboxDeleteResetSuccess");
      }
      return t("settings.skyboxDeleteSuccess");
    });
  };

  const finalName = uploadName(name, material?.name);
  const upload = () => {
    if (!material || !texture || !finalName) return;
    void (async () => {
      if (busy) return;
      setBusy(true);
      setLine(null);
      try {
        const body = new FormData();
        body.append("display_name", finalName);
        body.append("material_file", material);
        body.append("texture_file", texture);
        await settingsApi.uploadSkybox(body);
        await reload();
        setName("");
        setMaterial(null);
        setTexture(null);
        setFormKey((k) => k + 1);
        setAdding(false);
        setLine({ text: t("settings.skyboxUploadSuccess"), tone: "ok" });
      } catch (error) {
        setLine({ text: formatApiError(error, t, t("settings.skyboxUploadFailed")), tone: "error" });
      } finally {
        setBusy(false);
      }
    })();
  };

  return (
    <div className="skybox-tab" data-testid="game-resources">
      <SettingsSection
        id="skyboxes"
        title={t("settings.skyboxResourcesTitle")}
        description={t("settings.skyboxUploadRules")}
        badge={<SettingsBadge>{t("settings.skyboxResourceCount", { count: items.length })}</SettingsBadge>}
        keywords={names}
        actions={
          <Button size="sm" variant={adding ? "secondary" : "primary"} onClick={() => setAdding((a) => !a)} data-testid="skybox-add">
            <Plus size={14} /> {t("settings.skyboxAdd")}
          </Button>
        }
      >
        {line && (
          <div className="sc-pad">
            <SettingsNotice tone={line.tone === "ok" ? "emerald" : "rose"} testId="skybox-message">
              {line.text}
            </SettingsNotice>
          </div>
        )}
        {adding && (
          <div className="skybox-form sc-pad" key={formKey} data-testid="skybox-form">
            <label className="field">
              {t("settings.skyboxNameLabel")}
              <TextField label={t("settings.skyboxNameLabel")} value={name} maxLength={MAX_SKYBOX_NAME} onChange={setName} placeholder={material ? uploadName("", material.name) : ""} />
            </label>
            <label className="field">
              {t("settings.skyboxMaterialLabel")}
              <input type="file" accept=".vmat_c" aria-label={t("settings.skyboxMaterialLabel")} onChange={(e) => setMaterial(e.target.files?.[0] ?? null)} />
            </label>
            <label className="field">
              {t("settings.skyboxTextureLabel")}
              <input type="file" accept=".vtex_c" aria-label={t("settings.skyboxTextureLabel")} onChange={(e) => setTexture(e.target.files?.[0] ?? null)} />
            </label>
            <div className="hint">{t("settings.skyboxPairingHint")}</div>
            <div className="toolbar">
              <Button size="sm" disabled={busy || !material || !texture || !finalName} onClick={upload} data-testid="skybox-upload">
                {t(busy ? "settings.skyboxUploading" : "settings.skyboxUpload")}
              </Button>
            </div>
          </div>
        )}

        <div className="sc-pad">
          <div className="skybox-head">
            <span className="strong">{t("settings.skyboxBuiltins")}</span>
            <span className="hint">{t("settings.skyboxBuiltinsSummary", { count: cartoons.length })}</span>
          </div>
          {/* The built-in skies come with the game: without any there is no group to open. */}
          {cartoons.length > 0 && (
            <button type="button" className="skybox-group-toggle" aria-expanded={groupOpen} onClick={() => setGroupOpen((o) => !o)} data-testid="skybox-group">
              {groupOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              {t("settings.skyboxGroupCartoon")} <span className="hint">{t("settings.skyboxGroupCount", { count: cartoons.length })}</span>
            </button>
          )}
          {groupOpen && cartoons.length > 0 && (
            <div className="skybox-grid" data-testid="skybox-builtins">
              {cartoons.map((item) => (
                <button key={item.id} type="button" className="skybox-tile" onClick={() => setPreview(item)} data-skybox={item.id}>
                  {item.preview_url ? <img src={item.preview_url} alt="" loading="lazy" /> : <div className="skybox-tile-empty" />}
                  <span className={`sc-dot ${item.available === false ? "sc-dot-error" : "sc-dot-ok"}`} aria-hidden="true" />
                  <span className="skybox-tile-name">{skyboxName(item, label)}</span>
                  <span className="skybox-tile-id mono">{item.id}</span>
                </button>
              ))}
            </div>
          )}
        </div>

        <div className="sc-pad">
          <div className="skybox-head">
            <span className="strong">{t("settings.skyboxMine")}</span>
          </div>
          {mine.length === 0 ? (
            <div className="hint">{t("settings.skyboxEmpty")}</div>
          ) : (
            <div className="skybox-own" data-testid="skybox-own">
              {mine.map((item) => (
                <div key={item.id} className="skybox-own-row" data-skybox={item.id}>
                  <div className="skybox-own-main">
                    <span className="strong">{skyboxName(item, label)}</span>
                    <SettingsBadge>{t(item.source === "builtin" ? "settings.skyboxBadgeBuiltin" : "settings.skyboxBadgeCustom")}</SettingsBadge>
                    {item.available === false && <SettingsBadge tone="error">{t("settings.skyboxBroken")}</SettingsBadge>}
                  </div>
                  <div className="hint mono">
                    {[item.material_original_name, item.texture_original_name].filter(Boolean).join(" + ")} · {formatSize(item.size_bytes)}
                  </div>
                  <div className="toolbar">
                    <Button variant="ghost" size="sm" disabled={busy} onClick={() => rename(item)}>
                      {t("settings.skyboxRename")}
                    </Button>
                    <Button variant="danger" size="sm" disabled={busy} onClick={() => remove(item)}>
                      {t("settings.skyboxDelete")}
                    </Button>
                  </div>
                </div>
              ))}
            </div>
          )}
        </div>
      </SettingsSection>
      <ModalDialog open={preview !== null} onClose={() => setPreview(null)} title={preview ? skyboxName(preview, label) : ""} subtitle={preview?.id} maxWidth="4xl" closeLabel={t("common.close")}>
        {preview?.preview_url && <img className="skybox-preview" src={preview.preview_url} alt="" />}
        <p className="hint">{t("settings.skyboxPreviewPanoramaHint")}</p>
      </ModalDialog>
    </div>
  );
}

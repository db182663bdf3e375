// The AI panel: the conversation the core keeps ("aiMessages"), the model
// that answered last, the attached page text, and a field for the next
// question. The key never reaches this page, only whether one is set.
(function (exports) {
  'use strict';
  const U = exports.LumraUi;
  const { h, icon, clear } = U.dom;

  function send(app, p) {
    const text = p.input.value;
    if (!text.trim() || app.state.aiBusy === true) return;
    app.send({ cmd: 'aiSend', text });
    p.input.value = '';
  }

  function messageRow(m) {
    const who = m.role === 'assistant' ? 'assistant' : 'user';
    return h('div.ai-msg.ai-' + who, { 'data-testid': 'ai-message', 'data-role': who },
      h('div.ai-who', null, who === 'assistant' ? 'LUMRA AI' : 'Вы'),
      h('div.ai-text', null, String(m.content || '')));
  }

  const aiPanel = {
    build(app) {
      const p = U.panels.shell(app, 'ai');
      p.model = h('div.ai-model');
      p.context = h('div.ai-context');
      p.list = h('div.list.ai-messages', { 'data-testid': 'ai-messages' });
      p.note = h('div.ai-note', { 'data-testid': 'ai-error', role: 'status' });
      p.input = h('textarea.text.ai-input', { 'data-testid': 'ai-input', rows: '3', placeholder: 'Спросите LUMRA AI…', spellcheck: 'false' });
      p.sendBtn = h('button.btn.primary', { type: 'submit', 'data-testid': 'ai-send' }, 'Отправить');
      p.input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
          e.preventDefault();
          send(app, p);
        }
      });
      // The conversation's own actions stay at the top, clear of the
      // notices that show along the bottom edge.
      const bar = h('div.ai-bar', null,
        h('button.btn.small', { type: 'button', 'data-testid': 'ai-context', title: 'Отправлять текст открытой страницы вместе с вопросами', onclick: () => app.send({ cmd: 'aiContext' }) }, 'Текст страницы'),
        h('button.btn.small.ghost', { type: 'button', 'data-testid': 'ai-clear', title: 'Очистить переписку', onclick: () => app.send({ cmd: 'aiClear' }) }, icon('trash'), 'Очистить'));
      const form = h('form.ai-form', null, p.input, h('div.ai-actions', null, p.sendBtn));
      form.addEventListener('submit', (e) => { e.preventDefault(); send(app, p); });
      p.body.append(p.model, bar, p.context, p.list, p.note);
      p.root.append(h('footer.panel-foot.ai-foot', null, form));
      requestAnimationFrame(() => p.input.focus());
      return p;
    },
    draw(app, p) {
      const s = app.state;
      const messages = (Array.isArray(s.aiMessages) ? s.aiMessages : []).filter((m) => m && typeof m === 'object');
      const busy = s.aiBusy === true;
      p.model.textContent = 'Модель: ' + (s.aiModel || '');
      p.model.title = p.model.textContent + (s.aiEndpoint ? ' · свой провайдер' : ' · бесплатный сервис') +
        (s.aiSave === false ? ' · переписка не сохраняется' : '');
      const chars = Number(s.aiContextChars) || 0;
      clear(p.context);
      p.context.hidden = !chars;
      if (chars) {
        p.context.append(icon('file'), h('span', null, 'Контекст страницы: ' + chars + ' символов'),
          h('button.icon-btn', { title: 'Убрать контекст', 'data-testid': 'ai-context-drop', onclick: () => app.send({ cmd: 'aiClearContext' }) }, icon('close')));
      }
      const list = clear(p.list);
      for (const m of messages) list.append(messageRow(m));
      if (busy) list.append(h('div.ai-msg.ai-assistant.ai-thinking', { 'data-testid': 'ai-thinking' }, h('span.spinner'), 'LUMRA AI думает…'));
      if (!messages.length && !busy) list.append(h('div.empty', null, 'Задайте вопрос — ответ появится здесь.'));
      requestAnimationFrame(() => { list.scrollTop = list.scrollHeight; });
      const error = typeof s.aiError === 'string' ? s.aiError : '';
      p.note.textContent = error;
      p.note.hidden = !error;
      p.sendBtn.disabled = busy;
    },
    keys: ['aiMessages', 'aiBusy', 'aiError', 'aiModel', 'aiContextChars', 'aiEndpoint', 'aiSave'],
  };

  U.aiPanel = aiPanel;
})(globalThis);
